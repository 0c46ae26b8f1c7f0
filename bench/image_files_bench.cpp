// Loading and saving a 6000 x 4000 16-bit TIFF through the file loader and
// saver (decode, exiftool run, digest, export; import, write, exiftool copy,
// rename) against a plain read of the file's bytes and a plain write of the
// same number of bytes into the same folder. Each is timed in turn, the
// fastest of 5 kept, and the loader's and saver's times printed as multiples
// of the plain read's and write's.

#include <Magick++.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "pipeline/IOLoader.h"
#include "pipeline/IOSaver.h"
#include "pipeline/MagickPixels.h"

namespace {

constexpr std::size_t width = 6000, height = 4000;
double fastestLoad = 0, fastestRead = 0, fastestSave = 0, fastestWrite = 0;
qint64 fileBytes = 0;

template <typename Work>
double secondsOf(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void loadAndSave16BitTiff(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/source.tif", target = dir.path() + "/result.tif";
    {
        std::vector<std::uint16_t> samples(width * height * 3);
        std::mt19937 random(7);
        for (auto& sample : samples) sample = static_cast<std::uint16_t>(random());
        ensureMagickStarted();
        Magick::Image image(width, height, "RGB", Magick::ShortPixel, samples.data());
        image.depth(16);
        image.write(source.toStdString());
    }
    IOLoader loader;
    IOSaver saver;
    const ProcessingImage unit = loader.load(source);
    saver.save(unit, target);
    QByteArray written(QFile(target).size(), '\1');
    fileBytes = written.size();

    auto load = [&] { benchmark::DoNotOptimize(loader.load(source).data16()); };
    auto read = [&] {
        QFile file(source);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll().constData());
    };
    auto save = [&] { saver.save(unit, target); };
    auto write = [&] {
        QFile file(dir.path() + "/plain.bin");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(written);
        file.close();
    };
    double l = std::numeric_limits<double>::max(), r = l, s = l, w = l;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) {
            switch ((turn + k) % 4) {
            case 0: l = std::min(l, secondsOf(load)); break;
            case 1: r = std::min(r, secondsOf(read)); break;
            case 2: s = std::min(s, secondsOf(save)); break;
            default: w = std::min(w, secondsOf(write)); break;
            }
        }
        ++turn;
    }
    fastestLoad = l;
    fastestRead = r;
    fastestSave = s;
    fastestWrite = w;
    state.counters["load_ms"] = l * 1e3;
    state.counters["read_ms"] = r * 1e3;
    state.counters["save_ms"] = s * 1e3;
    state.counters["write_ms"] = w * 1e3;
}
BENCHMARK(loadAndSave16BitTiff)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The loader's and saver's log lines go to a throw-away user folder.
    QTemporaryDir home;
    setenv("XDG_DATA_HOME", home.path().toUtf8().constData(), 1);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestRead <= 0 || fastestWrite <= 0) return 0;
    std::printf("\n%zu x %zu pixels, 16-bit RGB TIFF of %lld bytes, fastest of 5 each\n", width, height,
                static_cast<long long>(fileBytes));
    std::printf("load %9.1f ms = %6.2f x a plain read of the file (%.1f ms)\n", fastestLoad * 1e3,
                fastestLoad / fastestRead, fastestRead * 1e3);
    std::printf("save %9.1f ms = %6.2f x a plain write of as many bytes (%.1f ms)\n", fastestSave * 1e3,
                fastestSave / fastestWrite, fastestWrite * 1e3);
    return 0;
}

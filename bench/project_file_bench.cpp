// Saving and loading a 1,000-image project against a bare QXmlStreamWriter
// write and a bare QXmlStreamReader pass over the same document.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectSaver.h"

namespace {

constexpr int imageCount = 1000;
double fastestSave = 0, fastestBareWrite = 0, fastestLoad = 0, fastestBarePass = 0;
int imagesRead = 0;

template <typename Work>
double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same values as plain texts, so the bare write does no look-ups.
struct Row {
    QString hash, width, height, quality, input, output, psfSize, mode, method, sharpness, denoising, intensity, state,
        description;
};

void saveAndLoad(benchmark::State& state)
{
    ImageDataStorage storage;
    ProcessingSettings settings;
    OutputSettings output;
    output.setDestinationFolder("/home/user/Documents/Velkaro/bench");
    std::vector<Row> rows;
    for (int i = 0; i < imageCount; ++i) {
        const QString path = QString("/home/user/Pictures/trip/IMG_%1.CR2").arg(i, 4, 10, QChar('0'));
        const QString hash = storage.addImage(path);
        storage.setImage(hash, QImage(), QSize(6000, 4000), "Canon EOS, 1/60 s, f/2.8, ISO 400", i % 2 == 0);
        UIParameters p;
        p.psfSize = i % 5;
        p.sharpness = -0.5 - (i % 100) * 0.03;
        settings.initSettings(hash, p);
        output.setOutputPath(hash, QString("/home/user/Documents/Velkaro/bench/IMG_%1_velk.tif").arg(i));
        rows.push_back({hash, "6000", "4000", i % 2 == 0 ? "1" : "0", path, output.outputPath(hash),
                        QString::number(storedPsfSize(p)), "0", "0", QString::number(p.sharpness), "0", "25", "2",
                        storage.description(hash)});
    }
    const QString document = projectFilePath("bench");
    const QString bare = projectsFolder() + "/bare.xml";
    ProjectSaver saver;

    auto save = [&] { saver.saveProject("bench", storage, settings, output); };
    auto bareWrite = [&] {
        QFile file(bare);
        file.open(QIODevice::WriteOnly);
        QXmlStreamWriter w(&file);
        w.writeStartDocument();
        w.writeStartElement("images");
        w.writeTextElement("version", "A");
        w.writeTextElement("folder", output.destinationFolder());
        for (const Row& r : rows) {
            w.writeStartElement("image");
            w.writeAttribute("hash", r.hash);
            w.writeStartElement("size");
            w.writeTextElement("width", r.width);
            w.writeTextElement("height", r.height);
            w.writeEndElement();
            w.writeTextElement("highQualityPreview", r.quality);
            w.writeStartElement("imagePaths");
            w.writeTextElement("input", r.input);
            w.writeTextElement("output", r.output);
            w.writeEndElement();
            w.writeStartElement("UIparameters");
            w.writeTextElement("PSFsize", r.psfSize);
            w.writeTextElement("Algorithm", r.mode);
            w.writeTextElement("deconvolutionType", r.method);
            w.writeTextElement("sharpness", r.sharpness);
            w.writeStartElement("denoising");
            w.writeTextElement("isChecked", r.denoising);
            w.writeTextElement("intensity", r.intensity);
            w.writeEndElement();
            w.writeEndElement();
            w.writeTextElement("state", r.state);
            w.writeTextElement("metaData", r.description);
            w.writeEndElement();
        }
        w.writeEndElement();
    };
    auto load = [&] {
        QFile file(document);
        file.open(QIODevice::ReadOnly);
        ProjectFileReader reader(&file);
        imagesRead = reader.read().images.size();
    };
    auto barePass = [&] {
        QFile file(document);
        file.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&file);
        int tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    };
    save();
    bareWrite();
    double s = std::numeric_limits<double>::max(), w = s, l = s, p = s;
    int turn = 0;
    for (auto _ : state) {
        // Rotate the order so that no one always runs after the same other.
        for (int k = 0; k < 4; ++k) {
            switch ((turn + k) % 4) {
            case 0: s = std::min(s, secondsOf(save)); break;
            case 1: w = std::min(w, secondsOf(bareWrite)); break;
            case 2: l = std::min(l, secondsOf(load)); break;
            default: p = std::min(p, secondsOf(barePass)); break;
            }
        }
        ++turn;
    }
    fastestSave = s;
    fastestBareWrite = w;
    fastestLoad = l;
    fastestBarePass = p;
    state.counters["save_ms"] = s * 1e3;
    state.counters["load_ms"] = l * 1e3;
}
BENCHMARK(saveAndLoad)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Projects go to a folder of this run.
    QTemporaryDir home;
    setenv("APPDATA", QFile::encodeName(home.path()).constData(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fastestBareWrite <= 0 || fastestBarePass <= 0) return 0;
    std::printf("\n%d images (null thumbnails), %d read back, fastest of 7 each\n", imageCount, imagesRead);
    std::printf("save %8.3f ms = %6.2f x a bare QXmlStreamWriter write of the same document (%.3f ms)\n",
                fastestSave * 1e3, fastestSave / fastestBareWrite, fastestBareWrite * 1e3);
    std::printf("load %8.3f ms = %6.2f x a bare QXmlStreamReader pass over the same document (%.3f ms)\n",
                fastestLoad * 1e3, fastestLoad / fastestBarePass, fastestBarePass * 1e3);
    return 0;
}

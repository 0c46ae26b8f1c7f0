// Writes the seed corpora with the program's own writers:
//   fuzz_seeds <corpus folder>
// Each target gets a few sound files and one cut short.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <cstdio>
#include <initializer_list>

#include "FuzzSupport.h"
#include "PluginEntryLayout.h"
#include "backend/PsfFileStore.h"
#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "pipeline/IOLoader.h"
#include "pipeline/ProjectSaver.h"
#include "platform/Sealwright.h"

namespace {

QString corpus;

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Creates the target's folder when needed. writeFile truncates, so running the program again
// replaces a seed of the same name.
void seed(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(corpus + "/" + target);
    fuzz::writeFile(corpus + "/" + target + "/" + name, bytes.constData(), std::size_t(bytes.size()));
}

// Builds one list entry per grid, each with columns * rows square kernels. The samples of a kernel
// are equal and sum to 1: side 3 gives nine samples of 1/9.
KernelList<float> kernels(int grids, int columns, int rows, int side)
{
    KernelList<float> list;
    for (int g = 0; g < grids; ++g) {
        std::vector<RawImage<float>> cells;
        for (int c = 0; c < columns * rows; ++c) {
            std::vector<float> samples(std::size_t(side * side), 1.0f / float(side * side));
            cells.emplace_back(samples.data(), GeneralSize<std::size_t>(std::size_t(side), std::size_t(side)));
        }
        list.emplace_back(cells, GeneralSize<std::size_t>(std::size_t(columns), std::size_t(rows)));
    }
    return list;
}

void kernelSeeds()
{
    PsfFileStore store;
    MetaInformation meta;
    meta.fileDigest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    meta.filePath = fuzz::scratch() + "/photo.jpg";
    UIParameters motion;
    motion.algorithm = MotionCorrection;
    motion.psfSize = 3;
    UIParameters lens;
    lens.algorithm = LensCorrection;
    lens.psfSize = 2;
    // The names give columns x rows and the kernel side: the motion file has one grid of two 3 x 3
    // kernels, the lens file three grids of one 5 x 5 kernel each.
    const struct {
        const char* name;
        UIParameters parameters;
        KernelList<float> list;
    } files[] = {{"motion-2x1-3", motion, kernels(1, 2, 1, 3)}, {"lens-1x1-5", lens, kernels(3, 1, 1, 5)}};
    for (const auto& file : files) {
        store.writeKernels(file.list, meta, file.parameters);
        // Needs the same meta and parameters as the writeKernels call, so that the path leads to
        // the file just written.
        const QString path = store.kernelFilePath(meta, file.parameters, false);
        // The file is read in two forms. psf_file gets the bytes of the decrypted copy, which is
        // deleted once read, and sealed_file gets the file as it lies on disk.
        const QString copy = PsfFileStore::decryptedCopy(path);
        const QByteArray plain = readAll(copy);
        QFile::remove(copy);
        seed("psf_file", file.name, plain);
        seed("psf_file", QString(file.name) + "-cut", plain.left(plain.size() / 2));
        const QByteArray sealed = readAll(path);
        seed("sealed_file", file.name, sealed);
        // Only the last 7 bytes go, so the reader meets a file that is whole up to its very end,
        // unlike the half file above.
        seed("sealed_file", QString(file.name) + "-cut", sealed.left(sealed.size() - 7));
    }
}

void projectSeeds()
{
    ImageDataStorage storage;
    ProcessingSettings settings;
    OutputSettings output;
    output.setDestinationFolder("/dest/trip");
    UIParameters p;
    p.algorithm = LensCorrection;
    p.psfSize = 4;
    storage.addImage("/p/a.jpg", "h1");
    // The &, < and > put characters that markup has to escape into the document. The second image
    // takes the other branch: an empty text, false, and no output path of its own.
    storage.setImage("h1", QImage(), QSize(640, 480), "f/2.8 & <1s>", true);
    settings.initSettings("h1", p);
    output.setOutputPath("h1", "/out/a_velk.jpg");
    p.algorithm = MotionCorrection;
    p.psfSize = 3;
    storage.addImage("/p/b.png", "h2");
    storage.setImage("h2", QImage(), QSize(20, 10), "", false);
    settings.initSettings("h2", p);
    ProjectSaver().saveProject("trip", storage, settings, output);
    const QByteArray document = readAll(projectFilePath("trip"));
    seed("project_document", "trip", document);
    // Multiplies before dividing, so the cut lands at two thirds: 100 bytes leave 66. With 2 / 3
    // first the seed would be empty.
    seed("project_document", "trip-cut", document.left(document.size() * 2 / 3));
    // A project without images, so the corpus also has the smallest document the saver writes.
    ProjectSaver().saveProject("empty", ImageDataStorage(), ProcessingSettings(), OutputSettings());
    seed("project_document", "empty", readAll(projectFilePath("empty")));
}

void settingsSeeds()
{
    const QString folder = fuzz::scratch() + "/settings";
    // Must come before the SettingsManager is made, as QSettings applies a new path only to
    // objects created afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    {
        // The enclosing block destroys the manager before the file is read below, since QSettings
        // may hold changes back until its destructor runs.
        SettingsManager settings;
        settings.saveGlobalSettings();
        UIParameters p;
        p.psfSize = 4;
        p.algorithm = MotionCorrection;
        p.deconvolutionType = DeconvolutionMethod::LucyRichardson;
        p.sharpness = -0.5;
        p.denoising = true;
        p.denoisingIntensity = 40;
        settings.saveProcessingSettings(p);
        settings.setWindowGeometry(QByteArray::fromHex("01d9d0cb000300000000"));
    }
    // On Unix, QSettings stores the file as organisation/application.conf under the path set
    // above, so this name must follow those two names.
    seed("settings_values", "saved", readAll(folder + "/Deblur/Velkaro+.conf"));
}

void profileSeeds()
{
    // The build's sRGB profiles sit in plugins/ beside this program's folder in the build tree.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + "/../plugins";
    // canonicalPath resolves the /proc/self/exe link to the program's real folder, so these reads
    // do not depend on the working directory.
    const QByteArray v2 = readAll(folder + "/sRGB.icc");
    const QByteArray v4 = readAll(folder + "/sRGBv4.icc");
    seed("icc_profile", "sRGB.icc", v2);
    seed("icc_profile", "sRGBv4.icc", v4);
    // Nine bytes end well inside the 128-byte header of an ICC profile, while the two-thirds cut
    // below leaves a longer, broken profile.
    seed("icc_profile", "short-9", v2.left(9));
    seed("icc_profile", "sRGBv4-cut", v4.left(v4.size() * 2 / 3));
}

// Encodes in memory: the buffer writes into bytes, which is returned. A quality of -1 leaves the
// choice to Qt's default for the format.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

void toolSeeds()
{
    QImage image(8, 6, QImage::Format_RGB32);
    // The largest values are 30 * 7 = 210 and 40 * 5 = 200, so the channels stay within a byte at
    // this image size.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(30 * x, 40 * y, 128));
    const QByteArray jpeg = encoded(image, "JPEG", 50);
    seed("tool_output", "preview.jpg", jpeg);
    seed("tool_output", "preview.ppm", encoded(image, "PPM"));
    // Lines that break the name, tab, value pattern: two without a tab and one with nothing before
    // it.
    seed("tool_output", "no-tab", "Make Canon\nOrientation\n\tlone value\n");

    // What exiftool prints for the loader's own question about a small JPEG.
    const QString photo = fuzz::scratch() + "/photo.jpg";
    // The photo must be on disk before exiftool tags it, and be tagged before it is queried below.
    // -overwrite_original changes it in place and leaves no backup file behind.
    fuzz::writeFile(photo, jpeg.constData(), std::size_t(jpeg.size()));
    // Camera tags as a real photo carries them, written into the scratch copy.
    IOLoader::runTool(exiftoolPath(),
                      {"-q", "-overwrite_original", "-Make=Velk", "-Model=Test 1", "-SerialNumber=0123456789",
                       "-Orientation#=6", "-ISO=200", "-FNumber=2.8", "-ExposureTime=0.01", "-FocalLength=35",
                       "-ExposureCompensation=-0.7", "-LensModel=35mm F2", photo});
    QStringList arguments = metaInformationArguments(photo);
    seed("tool_output", "exiftool-t", IOLoader::runTool(exiftoolPath(), arguments));
    // Swaps only the first argument, so the same question is answered in exiftool's -args form,
    // with lines like -Tag=value. This relies on the list starting with its output format option.
    arguments.replace(0, "-args");
    seed("tool_output", "exiftool-args", IOLoader::runTool(exiftoolPath(), arguments));
}

// Inputs of the plug-in entry target, in the layout of PluginEntryLayout.h.
void pluginSeeds()
{
    using namespace plugin_entry;
    // Takes ints so that enum values, flag combinations and plain numbers can share one list; each
    // is narrowed to one byte.
    auto bytes = [](std::initializer_list<int> values) {
        QByteArray out;
        for (int v : values) out.append(char(v));
        return out;
    };
    // The shift binds tighter than the |, so double16 is 1 | 2 = 3: bit 0 for double and pixel
    // type 1. float32 is 4, pixel type 2 without the double bit.
    const int float8 = 0, double16 = UseDouble | 1 << PixelShift, float32 = 2 << PixelShift;
    // config, image (w-1, h-1, channels, fill, given), kernels (count, columns, rows, w-1, h-1, shape,
    // faults), then edits.
    seed("plugin_entry", "motion-rgb8",
         bytes({float8 | RunDeconvolution | RunMotion, 39, 31, 0, Pattern, 0, 0, 0, 0, 4, 4, Box, 0}));
    // Reads as a 48 x 40 image. Grid choice 1 picks 3 grids from gridCounts, each 2 x 2 with 3 x 3
    // kernels.
    seed("plugin_entry", "lens-rgb16",
         bytes({double16 | LensDefaults | RunDeconvolution | RunLens, 47, 39, 0, Pattern, 0, 1, 1, 1, 2, 2, Delta, 0}));
    // A 36 x 30 image with one 2 x 1 grid of 7 x 7 line kernels. Three edits follow, each with its
    // operands: Method takes 1, Iterations 2 and Correction 4. A missing operand would shift the
    // meaning of the bytes after it.
    seed("plugin_entry", "lucy-region-rgb32",
         bytes({float32 | RunDeconvolution,
                35,
                29,
                0,
                Noise,
                0,
                0,
                1,
                0,
                6,
                6,
                Line,
                0,
                Method,
                3,
                Iterations,
                4,
                3,
                Correction,
                3,
                2,
                4,
                4}));
    // Region takes seven operands, the mode and six size indices; ChannelMode takes one and Flags
    // two.
    seed(
        "plugin_entry", "motion-rectangle",
        bytes({UseDouble | RunMotion, 47, 47,    0,      Pattern, 0, 0, 0, 0, 4, 4, Box, 0, Region, 3, 3, 3, 6, 6, 6, 6,
               ChannelMode,           6,  Flags, 1 | 64, 2}));
    // Sets none of the operation bits, which the layout reads as a request for all three.
    seed("plugin_entry", "lens-all-rgb8", bytes({float8 | LensDefaults, 31, 31, 0, Pattern, 0, 1, 0, 0, 2, 2, Box, 0}));
    // Three 2 x 1 grids of 3 x 3 kernels with two faults set. As the shape is FromInput, the bytes
    // 1 to 9 are kernel values, enough for one kernel, and not edits.
    seed("plugin_entry", "faulty-kernels",
         bytes({float8 | RunDeconvolution, 15, 15, 0, Pattern, 0, 1, 1, 0, 2, 2, FromInput,
                NaNValue | MissingKernel,  1,  2,  3, 4,       5, 6, 7, 8, 9}));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    corpus = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // Has to run before the seed functions: they write through scratch() and the user locations,
    // which must point into the temporary folder by then.
    fuzz::setUp();
    kernelSeeds();
    projectSeeds();
    settingsSeeds();
    profileSeeds();
    toolSeeds();
    pluginSeeds();
    return 0;
}

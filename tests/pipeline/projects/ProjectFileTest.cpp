/*
 * Checks the project document in both directions: ProjectSaver writes the in-memory stores as XML,
 * and ProjectFileReader turns XML back into a ProjectDocument. The Trip struct and the
 * tripDocument text describe the same three images, so a change to one needs the matching change
 * to the other. Further tests feed handwritten or cut text to the reader through readText, to fix
 * what older versions, missing elements and broken input give. Saving tests work on real files, so
 * the fixture resets the projects before each test, and log checks look only at text added after a
 * noted length.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "ProjectsEnvironment.h"
#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/Paths.h"
#include "core/ProcessingSettings.h"
#include "core/SharpnessSlider.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectSaver.h"

namespace {

using projectstest::readBytes;
using projectstest::writeBytes;

// Written by hand from the format: one line, no break after the root.
const char* const tripDocument =
    R"(<?xml version="1.0" encoding="UTF-8"?><images><version>A</version><folder>/dest/trip</folder>)"
    R"(<image hash="h1"><size><width>640</width><height>480</height></size><highQualityPreview>1</highQualityPreview>)"
    R"(<imagePaths><input>/p/a.jpg</input><output>/out/a_velk.jpg</output></imagePaths><UIparameters><PSFsize>5</PSFsize>)"
    R"(<Algorithm>0</Algorithm><deconvolutionType>0</deconvolutionType><sharpness>-0.95</sharpness><denoising>)"
    R"(<isChecked>1</isChecked><intensity>40</intensity></denoising></UIparameters><state>3</state>)"
    R"(<metaData>f/2.8 &amp; &lt;1s&gt;</metaData></image>)"
    R"(<image hash="h2"><size><width>-1</width><height>-1</height></size><highQualityPreview>0</highQualityPreview>)"
    R"(<imagePaths><input>/p/b.png</input><output></output></imagePaths><UIparameters><PSFsize>4</PSFsize>)"
    R"(<Algorithm>0</Algorithm><deconvolutionType>2</deconvolutionType><sharpness>1e-07</sharpness><denoising>)"
    R"(<isChecked>0</isChecked><intensity>25</intensity></denoising></UIparameters><state>2</state>)"
    R"(<metaData></metaData></image>)"
    R"(<image hash="h3"><size><width>20</width><height>10</height></size><highQualityPreview>1</highQualityPreview>)"
    R"(<imagePaths><input>/p/c.tif</input><output></output></imagePaths><UIparameters><PSFsize>3</PSFsize>)"
    R"(<Algorithm>1</Algorithm><deconvolutionType>1</deconvolutionType><sharpness>-2</sharpness><denoising>)"
    R"(<isChecked>0</isChecked><intensity>25</intensity></denoising></UIparameters><state>4</state>)"
    R"(<metaData>m</metaData></image></images>)";

// In-memory counterpart of tripDocument. The values are those the program works with, which are
// not always those stored: h1 has level 4 without aberrations here, and its PSFsize in the text is
// 5.
struct Trip {
    ImageDataStorage storage;
    ProcessingSettings settings;
    OutputSettings output;

    Trip()
    {
        output.setDestinationFolder("/dest/trip");
        add("h1", "/p/a.jpg", QSize(640, 480), "f/2.8 & <1s>", true, Processed,
            parameters(LensCorrection, 4, false, -0.95, true, 40));
        output.setOutputPath("h1", "/out/a_velk.jpg");
        // Covers the awkward values: an unknown size of -1 by -1, an empty description and a
        // sharpness that is written with an exponent. Level 4 with aberrations is stored as 4,
        // which keeps it apart from the 5 of h1.
        add("h2", "/p/b.png", QSize(-1, -1), "", false, ToBeProcessed, parameters(LensCorrection, 4, true, 1e-07));
        // Set after add, because add initialises the settings from parameters that leave the
        // deconvolution type at its default.
        settings.setDeconvolutionType("h2", DeconvolutionMethod::LucyRichardson);
        // In motion mode the level is stored unchanged, and the text has no place for the
        // aberrations flag. The true given here therefore comes back as false.
        add("h3", "/p/c.tif", QSize(20, 10), "m", true, LoadingFailed, parameters(MotionCorrection, 3, true, -2));
        settings.setDeconvolutionType("h3", DeconvolutionMethod::Fast);
    }

    // The level is the in-memory one, not the stored PSFsize. The deconvolution type is not taken,
    // so callers that need another one set it afterwards.
    static UIParameters parameters(ProcessingMode mode, int level, bool aberrations, double sharpness,
                                   bool denoising = false, int intensity = 25)
    {
        UIParameters p;
        p.algorithm = mode;
        p.psfSize = level;
        p.chromaticAberrations = aberrations;
        p.sharpness = sharpness;
        p.denoising = denoising;
        p.denoisingIntensity = intensity;
        return p;
    }

    void add(const QString& hash, const QString& path, QSize size, const QString& description, bool highQuality,
             ImageState state, const UIParameters& p)
    {
        storage.addImage(path, hash);
        // A null image is enough, since the document holds the size, description and quality flag
        // but no pixels.
        storage.setImage(hash, QImage(), size, description, highQuality);
        storage.setState(hash, state);
        settings.initSettings(hash, p);
    }
};

ProjectDocument readText(const QByteArray& text)
{
    // QBuffer works on a byte array it does not own, so the local copy must live until the read is
    // done. The document is returned by value and does not depend on either.
    QByteArray bytes = text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ProjectFileReader(&buffer).read();
}

class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { projectstest::resetProjects(); }
};

// Compares the saved file byte for byte first, so that element order, escaping and number format
// are fixed, and only then reads it back. A matching mistake in saver and reader would pass a
// plain round trip but fails against the handwritten text.
TEST_F(ProjectFileTest, ThreeImagesRoundTripThroughTheDocumentText)
{
    Trip trip;
    ProjectSaver saver;
    saver.saveProject("trip", trip.storage, trip.settings, trip.output);
    EXPECT_EQ(readBytes(projectFilePath("trip")), QByteArray(tripDocument));

    QFile file(projectFilePath("trip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ProjectFileReader reader(&file);
    const ProjectDocument document = reader.read();
    // A complete document must leave no problem text, which is what tells it apart from one that
    // was cut short.
    EXPECT_TRUE(reader.problem().isEmpty()) << reader.problem().toStdString();
    EXPECT_EQ(document.folder, "/dest/trip");
    ASSERT_EQ(document.images.size(), 3);

    const ImageInfoFromProject& a = document.images[0];
    EXPECT_EQ(a.hash, "h1");
    EXPECT_EQ(a.inputPath, "/p/a.jpg");
    EXPECT_EQ(a.outputPath, "/out/a_velk.jpg");
    EXPECT_EQ(a.size, QSize(640, 480));
    EXPECT_TRUE(a.highQualityImage);
    // The number stored for Processed, the state Trip gives h1. The literal pins the file value,
    // so renumbering the enum would show up here.
    EXPECT_EQ(a.state, 3);
    EXPECT_EQ(a.description, "f/2.8 & <1s>");
    // Stored as 5 in lens mode, which stands for level 4 with aberrations off. The reader splits
    // it back into the two fields.
    EXPECT_EQ(a.parameters.psfSize, 4);
    EXPECT_FALSE(a.parameters.chromaticAberrations);
    // Compared exactly, without a tolerance: the written text must carry enough digits to give
    // back the same double.
    EXPECT_EQ(a.parameters.sharpness, -0.95);
    EXPECT_TRUE(a.parameters.denoising);
    EXPECT_EQ(a.parameters.denoisingIntensity, 40);

    const ImageInfoFromProject& b = document.images[1];
    EXPECT_EQ(b.size, QSize(-1, -1));
    EXPECT_FALSE(b.highQualityImage);
    EXPECT_EQ(b.outputPath, "");
    EXPECT_EQ(b.parameters.psfSize, 4);
    EXPECT_TRUE(b.parameters.chromaticAberrations);
    EXPECT_EQ(b.parameters.sharpness, 1e-07);
    EXPECT_EQ(b.parameters.deconvolutionType, DeconvolutionMethod::LucyRichardson);
    EXPECT_FALSE(b.parameters.denoising);

    const ImageInfoFromProject& c = document.images[2];
    EXPECT_EQ(c.parameters.algorithm, MotionCorrection);
    EXPECT_EQ(c.parameters.psfSize, 3);
    // Trip sets this flag to true for h3, but nothing in a motion record carries it, so false is
    // the expected result.
    EXPECT_FALSE(c.parameters.chromaticAberrations);
    EXPECT_EQ(c.parameters.deconvolutionType, DeconvolutionMethod::Fast);
    EXPECT_EQ(c.state, 4);
}

TEST_F(ProjectFileTest, AnEmptyProjectReadsBackAsItsFolderAlone)
{
    // With no entries and no destination folder the header is still written in full, including an
    // empty folder element. The reader needs that element, as the test on a document without its
    // folder shows.
    ImageDataStorage storage;
    ProcessingSettings settings;
    OutputSettings output;
    ProjectSaver saver;
    saver.saveProject("empty", storage, settings, output);
    EXPECT_EQ(
        readBytes(projectFilePath("empty")),
        QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><images><version>A</version><folder></folder></images>)"));
    const ProjectDocument document = readText(readBytes(projectFilePath("empty")));
    EXPECT_TRUE(document.images.isEmpty());
    EXPECT_EQ(document.folder, "");
}

// One image whose UIparameters (and version) are given.
QByteArray oneImage(const QString& header, const QString& parameters, const QString& tail = "<state>3</state>")
{
    // An empty header gives a document with no version element. The arg call with several strings
    // fills the places in one pass, so a percent sign inside an inserted text is not taken for
    // another place.
    return QString(R"(<?xml version="1.0" encoding="UTF-8"?><images>%1<folder>F</folder><image hash="h">)"
                   R"(<UIparameters>%2</UIparameters>%3<metaData>d</metaData></image></images>)")
        .arg(header, parameters, tail)
        .toUtf8();
}

// Takes mode before level, while the text places the level first. Denoising is fixed as on with
// intensity 7, so the caller can check that the elements after the sharpness are still read.
QString parametersText(int mode, int level, const QString& sharpness)
{
    return QString(
               "<PSFsize>%1</PSFsize><Algorithm>%2</Algorithm><deconvolutionType>1</deconvolutionType>"
               "<sharpness>%3</sharpness><denoising><isChecked>1</isChecked><intensity>7</intensity></denoising>")
        .arg(level)
        .arg(mode)
        .arg(sharpness);
}

// The first four fields are what the document holds; the last three are what the reader must make
// of them.
struct MigrationCase {
    const char* header;
    int mode;
    int storedLevel;
    const char* storedSharpness;
    int level;
    bool aberrations;
    double sharpness;
};

TEST_F(ProjectFileTest, OlderAndCurrentVersionsMigrateLevelsAndSharpness)
{
    // Older documents store sharpness on another scale: there -1 reads as the value of slider
    // position 33, and 0 reads as -0.5.
    const double oldMinusOne = sliderValueToSharpness(33);
    // In lens mode version 0 maps stored levels -1, 0, 1, 2 and 3 to 0, 2, 4, 4 and 3, and only
    // stored 1 turns aberrations on. A document without a version gives the same results. In
    // version A stored 5 means level 4 without aberrations and 4 means level 4 with them, while
    // sharpness is kept. Motion levels pass through unchanged, and so does level 5 under version
    // B.
    const MigrationCase cases[] = {
        {"<version>0</version>", 0, -1, "0", 0, false, -0.5},
        {"<version>0</version>", 0, 0, "-1", 2, false, oldMinusOne},
        {"<version>0</version>", 0, 1, "0", 4, true, -0.5},
        {"<version>0</version>", 0, 2, "0", 4, false, -0.5},
        {"<version>0</version>", 0, 3, "0", 3, false, -0.5},
        {"<version>0</version>", 1, 1, "-1", 1, false, oldMinusOne},
        {"", 0, -1, "0", 0, false, -0.5},
        {"", 0, 1, "-1", 4, true, oldMinusOne},
        {"", 0, 2, "0", 4, false, -0.5},
        {"<version>A</version>", 0, 5, "-0.95", 4, false, -0.95},
        {"<version>A</version>", 0, 4, "-0.95", 4, true, -0.95},
        {"<version>A</version>", 0, 2, "-3.5", 2, false, -3.5},
        {"<version>A</version>", 1, 4, "-0.95", 4, false, -0.95},
        {"<version>A</version>", 1, 5, "-0.95", 5, false, -0.95},
        {"<version>B</version>", 0, 5, "0", 5, false, 0},
    };
    for (const MigrationCase& c : cases) {
        // Names the table row in any failure message, since every case fails on the same source
        // lines.
        SCOPED_TRACE(QString("%1 mode %2 level %3 sharpness %4")
                         .arg(c.header)
                         .arg(c.mode)
                         .arg(c.storedLevel)
                         .arg(c.storedSharpness)
                         .toStdString());
        const ProjectDocument document =
            readText(oneImage(c.header, parametersText(c.mode, c.storedLevel, c.storedSharpness)));
        ASSERT_EQ(document.images.size(), 1);
        const UIParameters& p = document.images[0].parameters;
        EXPECT_EQ(p.psfSize, c.level);
        EXPECT_EQ(p.chromaticAberrations, c.aberrations);
        EXPECT_NEAR(p.sharpness, c.sharpness, 1e-12);
        EXPECT_EQ(p.algorithm, c.mode);
        EXPECT_TRUE(p.denoising);
        EXPECT_EQ(p.denoisingIntensity, 7);
        EXPECT_EQ(document.images[0].state, 3);
        EXPECT_EQ(document.images[0].description, "d");
    }
    // Pins the slider value itself. Without this, a change in the slider formula could shift the
    // expected and the migrated sharpness together and go unnoticed.
    EXPECT_NEAR(oldMinusOne, -1.49, 1e-12);
}

TEST_F(ProjectFileTest, MissingAndOddChildrenReadAsTheFormatSays)
{
    // Ends inside an open image element, so each case below supplies only the children and the
    // lambda closes the document.
    const QString head = R"(<?xml version="1.0"?><images><version>A</version><folder>F</folder><image hash="h">)";
    auto read = [&](const QString& children) {
        const ProjectDocument document = readText((head + children + "</image></images>").toUtf8());
        // ASSERT macros return void and cannot stand in a lambda that returns a record. Should the
        // list be empty, value(0) yields a default record instead of reading out of range.
        EXPECT_EQ(document.images.size(), 1);
        return document.images.value(0);
    };
    const ImageInfoFromProject bare = read("<state>2</state>");
    // No size element leaves the size unknown as -1 by -1, and a missing quality element counts as
    // high quality.
    EXPECT_EQ(bare.size, QSize(-1, -1));
    EXPECT_TRUE(bare.highQualityImage);
    EXPECT_EQ(bare.hash, "h");

    // The flag is compared with 1 rather than tested for being non-zero, so 2 reads as false.
    EXPECT_FALSE(read("<highQualityPreview>2</highQualityPreview>").highQualityImage);
    EXPECT_TRUE(read("<highQualityPreview>1</highQualityPreview>").highQualityImage);
    // Once a size element is present, a missing side reads as 0, not -1. A height with no width
    // before it is not picked up, so a lone height of 3 gives 0 by 0. Text that is no number also
    // reads as 0.
    EXPECT_EQ(read("<size><width>3</width></size>").size, QSize(3, 0));
    EXPECT_EQ(read("<size><height>3</height></size>").size, QSize(0, 0));
    EXPECT_EQ(read("<size><width>x</width><height>5</height></size>").size, QSize(0, 5));

    // Without Algorithm the mode falls back to LensCorrection and the deconvolution type 2 that
    // follows is passed over, giving 0. Sharpness, denoising and the state after them are still
    // read.
    const ImageInfoFromProject noMode = read(
        "<UIparameters><PSFsize>3</PSFsize><deconvolutionType>2</deconvolutionType><sharpness>-2</sharpness>"
        "<denoising><isChecked>1</isChecked><intensity>9</intensity></denoising></UIparameters>"
        "<state>3</state><metaData>d</metaData>");
    EXPECT_EQ(noMode.parameters.algorithm, LensCorrection);
    EXPECT_EQ(noMode.parameters.deconvolutionType, 0);
    EXPECT_EQ(noMode.parameters.sharpness, -2);
    EXPECT_TRUE(noMode.parameters.denoising);
    EXPECT_EQ(noMode.parameters.denoisingIntensity, 9);
    EXPECT_EQ(noMode.state, 3);

    // Without a denoising element the defaults hold: off, with intensity 25. The state and
    // metaData behind the parameters are not picked up in this case, so they read as 0 and as
    // empty text.
    const ImageInfoFromProject noDenoising = read(
        "<UIparameters><PSFsize>3</PSFsize><Algorithm>1</Algorithm><deconvolutionType>2</deconvolutionType>"
        "<sharpness>-2</sharpness></UIparameters><state>3</state><metaData>d</metaData>");
    EXPECT_FALSE(noDenoising.parameters.denoising);
    EXPECT_EQ(noDenoising.parameters.denoisingIntensity, 25);
    EXPECT_EQ(noDenoising.parameters.deconvolutionType, 2);
    EXPECT_EQ(noDenoising.state, 0);
    EXPECT_EQ(noDenoising.description, "");

    // Children may come in another order. A state nested in an unknown element counts too, and the
    // later one wins: 5 is read first and then replaced by 4.
    const ImageInfoFromProject reordered = read(
        "<metaData>m</metaData><state>5</state><imagePaths><input>i</input><output>o</output></imagePaths>"
        "<extra><state>4</state></extra>");
    EXPECT_EQ(reordered.description, "m");
    EXPECT_EQ(reordered.state, 4);
    EXPECT_EQ(reordered.inputPath, "i");
    EXPECT_EQ(reordered.outputPath, "o");
    // The output path is only taken when an input precedes it, so an output alone leaves both
    // paths empty.
    const ImageInfoFromProject noInput = read("<imagePaths><output>o</output></imagePaths>");
    EXPECT_EQ(noInput.inputPath, "");
    EXPECT_EQ(noInput.outputPath, "");
}

TEST_F(ProjectFileTest, ADocumentCutShortOrWithoutItsFolderEndsWithTheRecordsCompleted)
{
    const QByteArray whole(tripDocument);
    // Cut inside the third image: two records.
    const int third = whole.indexOf(R"(<image hash="h3">)") + 40;
    // The start tag of h3 is 17 characters long and the next 23 end with the width element, so the
    // cut falls inside the size. The unfinished third record is dropped; the two complete ones and
    // the folder remain.
    ProjectDocument cut = readText(whole.left(third));
    EXPECT_EQ(cut.images.size(), 2);
    EXPECT_EQ(cut.folder, "/dest/trip");
    // Cut inside the header: nothing.
    cut = readText(whole.left(whole.indexOf("<folder>") + 3));
    EXPECT_TRUE(cut.images.isEmpty());
    // Cut inside a record's last end tag.
    cut = readText(whole.left(whole.size() - 12));
    // The closing images tag takes 9 of the 12 removed characters and the last record loses the
    // other 3. Its end tag is incomplete, so the third record does not count although all its data
    // was there.
    EXPECT_EQ(cut.images.size(), 2);

    QByteArray folderless = whole;
    // Still well-formed XML, so the reader itself has to notice the missing folder. It then
    // returns no images and reports a problem.
    folderless.replace("<folder>/dest/trip</folder>", "");
    QBuffer buffer(&folderless);
    buffer.open(QIODevice::ReadOnly);
    ProjectFileReader reader(&buffer);
    EXPECT_TRUE(reader.read().images.isEmpty());
    EXPECT_FALSE(reader.problem().isEmpty());

    EXPECT_TRUE(readText("").images.isEmpty());
    EXPECT_TRUE(readText("not xml at all").images.isEmpty());

    // Never opened, so nothing can be read from it. The reader must return an empty document here
    // as well.
    QBuffer unopened;
    EXPECT_TRUE(ProjectFileReader(&unopened).read().images.isEmpty());
}

TEST_F(ProjectFileTest, ASaveThatCannotMakeTheProjectFolderLeavesTheOldDocumentAsItWas)
{
    const QByteArray old = "<?xml version=\"1.0\"?><images><version>A</version><folder>old</folder></images>";
    writeBytes(projectFilePath("trip"), old);
    // A file where the thumbnail folder should go.
    writeBytes(projectFolder("trip"), "in the way");
    Trip trip;
    ProjectSaver saver;
    // The log may already hold earlier text, so only what is added after this length is searched
    // for the error.
    const int logged = projectstest::uiLog().size();
    saver.saveProject("trip", trip.storage, trip.settings, trip.output);
    // The save fails as a whole: when the thumbnail folder cannot be made, the document already on
    // disk must not be replaced or shortened.
    EXPECT_EQ(readBytes(projectFilePath("trip")), old);
    EXPECT_GT(projectstest::uiLog().size(), logged);
    EXPECT_TRUE(projectstest::uiLog().mid(logged).contains("ERROR"));
}

QImage filled(QColor colour)
{
    // Large enough for isMostly to sample pixel (8, 8), well inside the single-coloured area.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// JPEG is lossy, so each channel may be off by up to 39. A file that cannot be read gives an
// invalid colour with channels of 0, which does not match the red, green or blue used here.
bool isMostly(const QString& path, Qt::GlobalColor colour)
{
    const QColor pixel = QImage(path).pixelColor(8, 8);
    const QColor want(colour);
    return qAbs(pixel.red() - want.red()) < 40 && qAbs(pixel.green() - want.green()) < 40 &&
           qAbs(pixel.blue() - want.blue()) < 40;
}

TEST_F(ProjectFileTest, ThumbnailsAreReplacedOnlyByHighQualityOnes)
{
    ImageDataStorage storage;
    storage.addImage("/a/IMG_1.CR2", "raw");
    storage.setImage("raw", filled(Qt::red), QSize(4, 4), "", true);
    storage.addImage("/b/IMG_1.JPG", "jpg");
    storage.setImage("jpg", filled(Qt::blue), QSize(4, 4), "", true);
    ProjectSaver saver;
    saver.saveThumbnails("t", storage);
    // The thumbnail name is the file's base name with a lower-case jpg ending, so IMG_1.CR2 and
    // IMG_1.JPG in different folders lead to the same file.
    const QString thumbnail = projectFolder("t") + "/IMG_1.jpg";
    // Both names share one file; the later image wins.
    EXPECT_TRUE(isMostly(thumbnail, Qt::blue));

    ImageDataStorage lower;
    lower.addImage("/b/IMG_1.JPG", "low");
    lower.setImage("low", filled(Qt::green), QSize(4, 4), "", false);
    // No image is set for this entry, so there is nothing to write and no IMG_2.jpg may appear.
    lower.addImage("/b/IMG_2.JPG", "null");
    // saveProject writes thumbnails as well. The green image is marked as low quality, so it must
    // not replace the blue one already on disk.
    saver.saveProject("t", lower, ProcessingSettings(), OutputSettings());
    EXPECT_TRUE(isMostly(thumbnail, Qt::blue));
    EXPECT_FALSE(QFileInfo::exists(projectFolder("t") + "/IMG_2.jpg"));
    // Same picture with only the quality flag changed, which shows that the flag decides whether
    // the file is replaced.
    lower.setImage("low", filled(Qt::green), QSize(4, 4), "", true);
    saver.saveThumbnails("t", lower);
    EXPECT_TRUE(isMostly(thumbnail, Qt::green));
}

}  // namespace

TEST_F(ProjectFileTest, ARecordXmlCannotHoldIsLeftOutAndLaterSavesWork)
{
    Trip trip;
    // XML 1.0 does not allow the character U+0001, even escaped. The hexadecimal escape ends
    // before the n, which is no hexadecimal digit, so the rest of the name stays intact.
    trip.storage.addImage(QString("/p/bad\x01name.jpg"), "bad");
    ProjectSaver saver;
    const int logged = projectstest::uiLog().size();
    saver.saveProject("trip", trip.storage, trip.settings, trip.output);
    ProjectDocument document = readText(readBytes(projectFilePath("trip")));
    // Only the record that cannot be written is missing. Having h3 last shows that the others keep
    // their order and that the document is still closed properly.
    ASSERT_EQ(document.images.size(), 3);
    EXPECT_EQ(document.images[2].hash, "h3");
    EXPECT_EQ(document.folder, "/dest/trip");
    // The log shows the forbidden character as U+FFFD, so the expected text is built with that
    // replacement instead of the original name.
    EXPECT_TRUE(QString::fromUtf8(projectstest::uiLog().mid(logged))
                    .contains(QString("image /p/bad%1name.jpg left out").arg(QChar(QChar::ReplacementCharacter))));

    // The next change is saved as well.
    trip.storage.addImage("/p/d.jpg", "h4");
    saver.saveProject("trip", trip.storage, trip.settings, trip.output);
    document = readText(readBytes(projectFilePath("trip")));
    // The bad entry is still in the storage and is left out again; the four records are h1, h2, h3
    // and the new h4.
    ASSERT_EQ(document.images.size(), 4);
    EXPECT_EQ(document.images[3].inputPath, "/p/d.jpg");
}

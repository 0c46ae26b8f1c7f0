// VelkaroEdit driven end to end in this process (see ProgramScript.h): each
// test is its own process (gtest_discover_tests) calling the same runProgram
// as main, with an argument list, a fresh profile without the participation
// question, its own temporary folder, and the fake workflow plug-in or the
// build's compute plug-in. File-open events are posted to the application.

#include <gtest/gtest.h>

#include <Magick++.h>
#include <stdlib.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileOpenEvent>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FakePlugins.h"
#include "ImageFileFixtures.h"
#include "ProgramScript.h"
#include "ShakenPhotograph.h"
#include "app/RunProgram.h"
#include "core/ImageDataStorage.h"
#include "core/ImageModel.h"
#include "core/SettingsStore.h"
#include "editor/UIBuilder.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ThreadStatusHandler.h"
#include "support/Locations.h"
#include "support/Photos.h"
#include "ui/AdvancedSettings.h"
#include "ui/AlgorithmComboBox.h"
#include "ui/CompareView.h"
#include "ui/ImageWidget.h"
#include "ui/QuestionDialog.h"
#include "ui/SingleView.h"
#include "ui/UIMessages.h"
#include "ui_MainWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace script;

// The context of the running editor, for what no widget shows.
UIContext* observed = nullptr;
// What the core held when the builder went.
int lastStatus = -1;
// The starting -1 is a value no finished run should report, so a test that expects 0 here also
// fails if the builder was never destroyed.
int pendingAtEnd = -1;

// Handed to runProgram as the builder type. It adds nothing to the window; it only publishes the
// context for the script's conditions and records two values on the way out.
class ObservedBuilder : public editor::UIBuilder {
public:
    ObservedBuilder(std::shared_ptr<UIContext> context, QObject* parent) : UIBuilder(context, parent)
    {
        // A borrowed pointer, not a share in the ownership: it may be used only between this
        // constructor and the destructor below.
        observed = context.get();
    }
    ~ObservedBuilder() override
    {
        // A derived destructor's body runs before the base part is destroyed, so both values are
        // taken while the builder is still whole.
        lastStatus = observed->threadStatusHandler->lastProcessingStatus();
        pendingAtEnd = observed->threadStatusHandler->pendingProcessingTasks();
        // From here on imageLoaded, processedFully, storedImages and currentInput see null and
        // give their "nothing there" answer instead of following a dangling pointer.
        observed = nullptr;
    }
};

// A fresh home and temporary folder, the store saying the participation
// question was answered, and the fake workflow plug-in with the build's
// colour profiles in a shared folder when asked for.
class Profile {
public:
    // Changes the environment of the whole process and never restores it. It has to be built
    // before run, and has to outlive every check on the files below it.
    explicit Profile(bool fakePlugin)
    {
        // The shared folder "common" is not in this list; it is made below only when the fake
        // plug-in is wanted.
        for (const char* sub : {"home", "appdata", "config", "data", "cache", "photos", "tmp"})
            QDir(root.path()).mkpath(sub);
        setenv("HOME", path("home").toUtf8().constData(), 1);
        setenv("APPDATA", path("appdata").toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", path("config").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", path("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", path("cache").toUtf8().constData(), 1);
        setenv("TMPDIR", path("tmp").toUtf8().constData(), 1);
        // Drops what the calling shell may have set. This must stand before the fake plug-in
        // block, which sets COMMONPROGRAMFILES again; without the fake it stays unset.
        for (const char* name : {"PROGRAMFILES", "COMMONPROGRAMFILES", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
        if (fakePlugin) {
            // The links below need their parent folder to exist. These filesystem calls throw on
            // failure, so a missing folder ends the test here rather than later as a plug-in that
            // cannot be found.
            const fs::path folder = fs::path(path("common").toStdString()) / "TVN shared" / "Velkaro+";
            fs::create_directories(folder);
            fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), folder / "FakeWorkflowWrapper.so");
            for (const char* name : {"sRGB.icc", "sRGBv4.icc", "fontconfig-clan.conf"})
                fs::create_symlink(fs::path(locations::builtShared()) / name, folder / name);
            setenv("COMMONPROGRAMFILES", path("common").toUtf8().constData(), 1);
        }
        // Written after the variables above are set, so that a store location derived from them
        // lies inside this profile and not in the user's own.
        openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", false);
    }

    QString path(const QString& name) const { return root.filePath(name); }

    // Files left in the temporary folder (the processed results live there).
    QStringList temporaryFiles() const
    {
        // Hidden files and files in subfolders count too, but folders do not: an empty folder left
        // behind still gives an empty list.
        QStringList found;
        QDirIterator it(path("tmp"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

private:
    // QTemporaryDir deletes the whole tree when the profile goes, including the photos, so results
    // must be read before the end of the test body.
    QTemporaryDir root;
};

// Runs the program to its end and returns its exit code. The script's steps, and answerQuestions
// where it is needed, must be set up before this call, because the tests get control back only
// when the program is over.
int run(const QStringList& arguments)
{
    // Static because a Qt application keeps using argc and argv for as long as it lives, so the
    // storage must not go away with this call's frame.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    texts.push_back("VelkaroEdit");
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    pointers.clear();
    // Pointers are taken only after the last push_back: a growing vector moves its strings, and
    // data() of a short string would then point into freed memory.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    static int count;
    // The closing null is not counted, as in a real argv: two arguments give a count of 3 and four
    // pointers.
    count = int(texts.size());
    // As main does: messages go to the information box.
    installInfoDialogMessages();
    current().install();
    return runProgram<ObservedBuilder>(count, pointers.data());
}

// Answers every question box the same way and counts them.
int questionsAsked = 0;
// Must be called before run: the routine registered here is executed when the application object
// is constructed, the first moment a timer can be given to it.
void answerQuestions(bool yes)
{
    // qAddPreRoutine takes a plain function pointer, so its lambda cannot capture anything; the
    // answer reaches it through static storage.
    static bool answer;
    answer = yes;
    qAddPreRoutine([] {
        // The application is the parent and deletes the timer when it goes.
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] {
            // A modal box runs an event loop of its own, in which this timer keeps firing; that is
            // how the box gets answered although the code that opened it is still waiting.
            if (auto* box = modal<QuestionDialog>()) {
                ++questionsAsked;
                if (answer)
                    box->accept();
                else
                    box->reject();
            }
        });
        // A box is therefore found about 20 ms after it opens, without the script needing a step
        // for it.
        timer->start(20);
    });
}

// The poll timer does not fire inside its own slot: an act that opens a
// modal box runs it from a timer of its own, so the script goes on ticking.
void later(std::function<void()> act)
{
    // A zero delay means the act runs once control is back in the event loop, not inside this
    // call. With the application as context object, it is dropped if the application goes first.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(act));
}

// A missing or unreadable file gives the same empty array as an empty one, so a comparison with
// non-empty bytes also proves that the file is there.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Precondition: the main window exists. Conditions that may be polled earlier must test
// mainWindow() first, as comparePageShown does.
Ui::MainWindow* form()
{
    return mainWindow()->form();
}

bool comparePageShown()
{
    // The null test comes first because the script may poll before the window is built, and form()
    // goes straight through the pointer.
    return mainWindow() && form()->viewStackedWidget->currentWidget() == form()->compareWidget;
}

bool imageLoaded()
{
    return observed && !observed->imageModel->originalImage().isNull();
}

bool readyToProcess()
{
    // The order matters: comparePageShown is false without a window, so the button is looked up
    // only once there is one.
    return comparePageShown() && imageLoaded() && form()->processButton->isEnabled();
}

// The save must close the window and end the program: if it has not
// within a minute, the test fails and closes everything itself.
void expectProgramEnd()
{
    // The timer is tied to the application object: if the program ends in time, the timer goes
    // with it and no failure is recorded. Call this before the click that saves, so that the limit
    // already runs while the click is handled.
    QTimer::singleShot(60000, QCoreApplication::instance(), [] {
        ADD_FAILURE() << "the window is still open";
        // Without closing, run would not return and the test would hang instead of failing.
        closeEverything();
    });
}

bool saveReady()
{
    // Visibility alone is not enough: the empty window already shows the button, but disabled.
    return form()->saveButton->isVisible() && form()->saveButton->isEnabled();
}

// The single view's loading animation runs (it is painted by the grab).
bool loadingAnimationRuns()
{
    ImageWidget* widget = form()->singleView->imageWidget();
    // Grabbing renders the widget at once, so the paint code has run before the movie is looked
    // up; the picture itself is thrown away.
    widget->grab();
    const QMovie* movie = widget->findChild<QMovie*>();
    return movie && movie->state() == QMovie::Running;
}

// A whole-image run ended and SAVE offers its result.
bool processedFully()
{
    // The preview test is needed because a finished preview is also a run that is no longer
    // processing.
    return saveReady() && observed && !observed->threadStatusHandler->isProcessing() &&
           !observed->processingController->isPreviewMode();
}

int storedImages()
{
    // -1 means there is no running editor, which keeps it apart from 0, an editor with nothing
    // loaded.
    return observed ? observed->imageDataStorage->count() : -1;
}

QString currentInput()
{
    // item(0) is reached only with at least one stored image; otherwise the result is an empty
    // string, which no input path equals.
    if (!observed || observed->imageDataStorage->count() == 0) return {};
    return observed->imageDataStorage->item(0).inputPath;
}

FakePluginState& fake()
{
    // Returned by reference, so tests can set switches on the plug-in as well as read its call
    // records. Counts are compared as differences from an earlier reading.
    return fakePluginState("FakeWorkflowWrapper");
}

// A 64 x 48 colourful 16-bit RGB TIFF with an Adobe-like profile and a camera make.
struct TaggedInput {
    QString path;
    // The file exactly as it lies on disk after the camera make was added, for byte-by-byte
    // comparison after a run.
    QByteArray bytes;
    QByteArray profile;
};

TaggedInput writeTaggedTiff(const QString& path, int width = 64, int height = 48)
{
    TaggedInput input{path, {}, imagefiles::adobeLikeProfile(2.1)};
    imagefiles::writeImage16(path, width, height, imagefiles::pattern16(width, height), input.profile);
    // Changes the file in place; -overwrite_original keeps exiftool from leaving a backup copy
    // beside it.
    EXPECT_TRUE(imagefiles::exiftool({"-Make=VelkTest", "-overwrite_original", path}));
    // Read last, since the exiftool call above rewrites the file and earlier bytes would no longer
    // match it.
    input.bytes = bytesOf(path);
    return input;
}

struct Picture {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t depth = 0;
    // Three interleaved values, R, G and B, for each pixel, row by row: a 64 x 48 picture has 9216
    // of them.
    std::vector<std::uint16_t> samples;
    QByteArray profile;
};

Picture readPicture(const QString& path)
{
    Magick::Image image;
    image.read(path.toStdString());
    Picture p{image.columns(), image.rows(), image.depth(), {}, {}};
    // The buffer must have its full size before the export below, which writes into it through a
    // bare pointer.
    p.samples.resize(p.width * p.height * 3);
    // Samples come out as 16-bit values whatever the file holds, so a loss of depth shows only in
    // the separate depth field, not here.
    image.write(0, 0, p.width, p.height, "RGB", Magick::ShortPixel, p.samples.data());
    const Magick::Blob icc = image.profile("ICC");
    // A picture without an ICC profile gives a blob of length 0 and so an empty array.
    p.profile = QByteArray(static_cast<const char*>(icc.data()), int(icc.length()));
    return p;
}

// The fake's deconvolution marks every sample: the whole picture is one
// dark colour (the profile's conversion back moves the mark itself).
::testing::AssertionResult markedEverywhere(const Picture& p)
{
    // Without this an empty picture would pass, as the loop would find nothing to object to.
    if (p.samples.empty()) return ::testing::AssertionFailure() << "no picture";
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        // Each sample is held against the same channel of the first pixel: sample 9 against sample
        // 0, sample 10 against sample 1. The conversion to int keeps a negative difference
        // negative until abs.
        const int difference = std::abs(int(p.samples[i]) - int(p.samples[i % 3]));
        // Two limits: at most 64 away from the first pixel keeps the picture even, at most 4000
        // keeps it dark. A plain white picture has difference 0 everywhere but fails at 65535.
        if (difference > 64 || p.samples[i] > 4000)
            return ::testing::AssertionFailure() << "sample " << i << " is " << p.samples[i];
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// Refusals: one message, nothing loaded, the window empty and open.

struct RefusalCase {
    // Serves both as the file name under photos and, with its dots replaced, as the name of the
    // test case.
    const char* name;
    const char* bytes;  // null: no file
    // May contain %path, which the test replaces with the full input path; a text without it is
    // compared as it stands.
    const char* message;
};

const char* const rawText =
    "RAW files cannot be exported directly from external applications to velkaro+. To edit RAW files with "
    "velkaro+, please use the Standalone version. To export from an external software, convert the file to TIF, "
    "PNG or JPG (ideal: 16-bit TIF).";

class EditorRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EditorRefusal, ShowsOneMessageLoadsNothingAndKeepsTheWindowOpen)
{
    const RefusalCase c = GetParam();
    Profile profile(true);
    const QString input = profile.path(QString("photos/") + c.name);
    // The case without bytes creates no file, so the editor is given a path that leads nowhere.
    if (c.bytes) {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    QString expected = c.message;
    expected.replace("%path", input);

    current().when(
        "message shown", [] { return !current().infoTexts().isEmpty(); },
        [expected] {
            // Comparing the whole list checks the number of messages as well as the wording.
            EXPECT_EQ(current().infoTexts(), QStringList{expected});
            EXPECT_EQ(storedImages(), 0);
            EXPECT_FALSE(comparePageShown());
            EXPECT_FALSE(loadingAnimationRuns());
            EXPECT_TRUE(mainWindow()->isVisible());
            EXPECT_FALSE(observed->threadStatusHandler->isLoading());
            // A refusal leaves the window open, so the step has to end the program itself or run
            // would not return.
            closeEverything();
        });
    EXPECT_EQ(run({input}), 0);
    // The expectations above prove nothing if their step is never reached, and the exit code alone
    // would not show that.
    EXPECT_TRUE(current().finished());
    if (c.bytes) EXPECT_EQ(bytesOf(input), QByteArray(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Inputs, EditorRefusal,
                         ::testing::Values(RefusalCase{"gone.tif", nullptr, "Image file %path doesn't exist."},
                                           RefusalCase{"x.xyz", "not an image", "xyz image format is not supported."},
                                           RefusalCase{"a.NEF", "raw bytes", rawText},
                                           RefusalCase{"b.nef", "raw bytes", rawText}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "gone.tif" becomes "gone_tif".
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// ---------------------------------------------------------------------------
// The path from a file-open event.

TEST(EditorFileOpen, WithoutArgumentWaitsThenLoadsTheFirstEventOnly)
{
    Profile profile(true);
    const TaggedInput first = writeTaggedTiff(profile.path("photos/first.tif"));
    // A different size from the first image, so that the width alone tells which of the two is
    // loaded.
    const TaggedInput second = writeTaggedTiff(profile.path("photos/second.tif"), 32, 24);

    current()
        .when(
            "empty window shown", [] { return mainWindow() && mainWindow()->isVisible(); },
            [first] {
                EXPECT_FALSE(loadingAnimationRuns());
                EXPECT_EQ(storedImages(), 0);
                EXPECT_FALSE(form()->stopButton->isVisible());
                EXPECT_TRUE(form()->closeButton->isVisible());
                EXPECT_FALSE(form()->projectsView->isVisible());
                EXPECT_TRUE(form()->saveButton->isVisible());
                EXPECT_FALSE(form()->saveButton->isEnabled());
                // postEvent takes ownership, so the event has to be allocated with new and must
                // not be deleted here.
                QCoreApplication::postEvent(QCoreApplication::instance(), new QFileOpenEvent(first.path));
            })
        .when("first image in the compare view", readyToProcess, [first, second] {
            EXPECT_EQ(storedImages(), 1);
            EXPECT_EQ(currentInput(), first.path);
            QCoreApplication::postEvent(QCoreApplication::instance(), new QFileOpenEvent(second.path));
            // Delivers the second event now. Without this the checks below would run before the
            // editor had seen it and would pass whatever it did with it.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(storedImages(), 1);
            EXPECT_FALSE(observed->threadStatusHandler->isLoading());
            // 64 is the first image's width; the second would give 32.
            EXPECT_EQ(observed->imageModel->imageWidth(), 64);
            closeEverything();
        });
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(current().finished());
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();
    EXPECT_EQ(bytesOf(first.path), first.bytes);
    EXPECT_EQ(bytesOf(second.path), second.bytes);
}

// ---------------------------------------------------------------------------
// Saving over the input with the fake workflow plug-in.

TEST(EditorFakeSave, ProcessThenSaveReplacesTheInputKeepingItsMetadataAndCloses)
{
    Profile profile(true);
    const TaggedInput input = writeTaggedTiff(profile.path("photos/photo.tif"));
    const TaggedInput other = writeTaggedTiff(profile.path("photos/other.tif"), 32, 24);
    // Taken before the run, so that the check at the end counts only this run's calls.
    const int deconvolutionsBefore = fake().deconvolution.count;

    current()
        .when("argument loaded into the compare view", readyToProcess,
              [input] {
                  EXPECT_EQ(storedImages(), 1);
                  EXPECT_EQ(currentInput(), input.path);
                  EXPECT_FALSE(form()->stopButton->isVisible());
                  EXPECT_TRUE(form()->closeButton->isVisible());
                  EXPECT_FALSE(form()->saveButton->isEnabled());
                  click(form()->processButton);
              })
        .when("processed", processedFully, [&profile, input] {
            EXPECT_TRUE(form()->closeButton->isVisible());
            EXPECT_FALSE(form()->stopButton->isVisible());
            // The result exists only as this one temporary file until SAVE; the input next to it
            // still has its old bytes.
            EXPECT_EQ(profile.temporaryFiles().size(), 1);
            EXPECT_EQ(bytesOf(input.path), input.bytes);
            EXPECT_TRUE(screenshot(mainWindow(), "editor_compare_after_process"));
            expectProgramEnd();
            click(form()->saveButton);
        });
    // A second argument is ignored.
    EXPECT_EQ(run({input.path, other.path}), 0);
    EXPECT_TRUE(current().finished());
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();

    // Exactly one: saving must use the finished result and not compute it again.
    EXPECT_EQ(fake().deconvolution.count - deconvolutionsBefore, 1);
    const Picture saved = readPicture(input.path);
    EXPECT_EQ(saved.width, 64u);
    EXPECT_EQ(saved.height, 48u);
    EXPECT_EQ(saved.depth, 16u);
    EXPECT_TRUE(markedEverywhere(saved));
    EXPECT_EQ(saved.profile, input.profile);
    EXPECT_EQ(imagefiles::exiftoolValue(input.path, "Make"), "VelkTest");
    EXPECT_EQ(bytesOf(other.path), other.bytes);
    // The file counted after processing must be gone once the program has ended.
    EXPECT_TRUE(profile.temporaryFiles().isEmpty()) << profile.temporaryFiles().join(' ').toStdString();
}

TEST(EditorFakeSave, SaveAfterPreviewRunsTheWholeImageOnceAndNeverWritesTheCrop)
{
    Profile profile(true);
    // Large enough that at one image pixel per screen pixel the view cannot show all of it, which
    // the second step waits for.
    const TaggedInput input = writeTaggedTiff(profile.path("photos/large.tif"), 1600, 1200);
    int deconvolutionsAfterPreview = -1;
    FakeCall preview;

    current()
        .when("argument loaded", readyToProcess,
              [] {
                  // One image pixel per screen pixel: the preview covers the visible part only.
                  observed->imageModel->setScale(1.0);
              })
        .when(
            "visible part smaller than the image",
            [] { return observed->imageModel->selectionRectangle().width() < 1600; },
            [] { click(form()->previewButton); })
        .when(
            "preview shown",
            [] { return form()->previewLabel->isVisible() && !observed->threadStatusHandler->isProcessing(); },
            [&deconvolutionsAfterPreview, &preview, input] {
                deconvolutionsAfterPreview = fake().deconvolution.count;
                // A copy, because the run started by SAVE below leaves its own record in the
                // fake's state. Both variables are captured by reference, which holds because run
                // returns before they go out of scope.
                preview = fake().deconvolution;
                expectProgramEnd();
                click(form()->saveButton);
                // SAVE started the whole image; nothing is written yet.
                EXPECT_TRUE(observed->processingController->isFullImageProcessingForSaving());
                EXPECT_EQ(bytesOf(input.path), input.bytes);
            });
    EXPECT_EQ(run({input.path}), 0);
    EXPECT_TRUE(current().finished());
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();

    // The preview corrected a part of the image; the run for saving all of it.
    EXPECT_GT(preview.correctionWidth, 0);
    // With the check above, the width lies strictly between 0 and 1600: a real crop, neither
    // nothing nor the whole image.
    EXPECT_LT(preview.correctionWidth, 1600);
    // One further run after the preview: the preview's result was not reused for saving, and the
    // whole image was not computed twice.
    EXPECT_EQ(fake().deconvolution.count - deconvolutionsAfterPreview, 1);
    EXPECT_EQ(fake().deconvolution.inputWidth, 1600u);
    // A width of 0 is accepted beside 1600: either way the record names no smaller part.
    EXPECT_TRUE(fake().deconvolution.correctionWidth == 0 || fake().deconvolution.correctionWidth == 1600)
        << fake().deconvolution.correctionWidth;
    const Picture saved = readPicture(input.path);
    EXPECT_EQ(saved.width, 1600u);
    EXPECT_EQ(saved.height, 1200u);
    EXPECT_TRUE(markedEverywhere(saved));
    EXPECT_TRUE(profile.temporaryFiles().isEmpty()) << profile.temporaryFiles().join(' ').toStdString();
}

TEST(EditorFakeSave, FailedReplacementKeepsTheInputAndTheWindowAndSaveCanBeRepeated)
{
    Profile profile(true);
    const TaggedInput input = writeTaggedTiff(profile.path("photos/photo.tif"));
    const QString expected = QString("File '%1' was not saved according to writing permissions.").arg(input.path);

    current()
        .when("argument loaded", readyToProcess, [] { click(form()->processButton); })
        .when("processed", processedFully,
              [input] {
                  // The input path becomes a folder with a file in it.
                  ASSERT_TRUE(QFile::remove(input.path));
                  // A folder with something in it cannot be replaced by a file, so the save must
                  // fail here whatever rights the test runs with. A failing ASSERT leaves only
                  // this step's function, not the test.
                  ASSERT_TRUE(QDir().mkpath(input.path));
                  QFile inside(input.path + "/keep.txt");
                  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
                  inside.write("keep");
                  inside.close();
                  later([] { click(form()->saveButton); });
              })
        .when(
            "refusal told", [] { return !current().infoTexts().isEmpty(); },
            [input, expected] {
                EXPECT_EQ(current().infoTexts(), QStringList{expected});
                // The failed attempt must not have cleared the folder to make room for the result.
                EXPECT_EQ(bytesOf(input.path + "/keep.txt"), QByteArray("keep"));
                EXPECT_EQ(QDir(input.path).entryList(QDir::Files).size(), 1);
                EXPECT_TRUE(mainWindow()->isVisible());
                // The result survives the failure, and SAVE still offers it without a new run.
                EXPECT_TRUE(saveReady());
                // The folder goes; the second SAVE replaces the file.
                ASSERT_TRUE(QDir(input.path).removeRecursively());
                QFile file(input.path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(input.bytes);
                // Closed before the second click, so that the bytes are written out and nothing
                // here holds the file while it is replaced.
                file.close();
                expectProgramEnd();
                later([] { click(form()->saveButton); });
            });
    EXPECT_EQ(run({input.path}), 0);
    EXPECT_TRUE(current().finished());
    // Still the one message from the first attempt: the second SAVE added none.
    EXPECT_EQ(current().infoTexts().size(), 1);
    const Picture saved = readPicture(input.path);
    EXPECT_EQ(saved.width, 64u);
    EXPECT_TRUE(markedEverywhere(saved));
    EXPECT_TRUE(profile.temporaryFiles().isEmpty()) << profile.temporaryFiles().join(' ').toStdString();
}

// ---------------------------------------------------------------------------
// Closing.

class EditorCloseAfterProcess : public ::testing::TestWithParam<bool> {};

TEST_P(EditorCloseAfterProcess, AsksAndReplacesOnlyOnYes)
{
    const bool yes = GetParam();
    Profile profile(true);
    const TaggedInput input = writeTaggedTiff(profile.path("photos/photo.tif"));
    // Has to come before run, since it takes effect when the application is constructed.
    answerQuestions(yes);

    current()
        .when("argument loaded", readyToProcess, [] { click(form()->processButton); })
        .when("processed", processedFully, [] { later([] { click(form()->closeButton); }); });
    EXPECT_EQ(run({input.path}), 0);
    EXPECT_TRUE(current().finished());
    // Exactly one box: closing must neither skip the question nor ask it again while the window
    // goes.
    EXPECT_EQ(questionsAsked, 1);
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();
    if (yes)
        EXPECT_TRUE(markedEverywhere(readPicture(input.path)));
    else
        EXPECT_EQ(bytesOf(input.path), input.bytes);
    // Holds for both answers: a refused result has to be removed just as a saved one.
    EXPECT_TRUE(profile.temporaryFiles().isEmpty()) << profile.temporaryFiles().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, EditorCloseAfterProcess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Yes" : "No"; });

TEST(EditorClose, DuringAHeldRunCancelsAsksNothingAndKeepsTheInput)
{
    Profile profile(true);
    const TaggedInput input = writeTaggedTiff(profile.path("photos/photo.tif"));
    // Answering yes makes a wrongly asked question visible twice over: it would be counted, and it
    // could lead to a changed input.
    answerQuestions(true);
    // Keeps the run in its estimation until it is cancelled, so the window is certain to be closed
    // in the middle of processing and not after it.
    fake().estimationWaitsForCancel = true;

    current()
        .when("argument loaded", readyToProcess, [] { click(form()->processButton); })
        .when(
            "run held", [] { return observed->threadStatusHandler->isProcessing() && form()->stopButton->isVisible(); },
            [] {
                EXPECT_FALSE(form()->closeButton->isVisible());
                // Closes through the window itself, since the close button is hidden while a run
                // is going on.
                later([] { mainWindow()->close(); });
            });
    EXPECT_EQ(run({input.path}), 0);
    fake().estimationWaitsForCancel = false;
    EXPECT_TRUE(current().finished());
    EXPECT_EQ(questionsAsked, 0);
    EXPECT_EQ(lastStatus, 1);
    // Read in the builder's destructor: no processing task may be left over at that point.
    EXPECT_EQ(pendingAtEnd, 0);
    EXPECT_EQ(bytesOf(input.path), input.bytes);
}

// ---------------------------------------------------------------------------
// The real compute plug-in on a shaken photograph.

TEST(EditorRealPlugin, ShakenPhotographIsPreviewedProcessedAndSavedOverTheInput)
{
    // No fake plug-in is linked and COMMONPROGRAMFILES stays unset.
    Profile profile(false);
    const Shaken shaken = shakenPhotograph();
    const QString input = profile.path("photos/retina_shaken.tif");
    {
        const std::vector<std::uint16_t> samples = toSamples16(shaken.blurred);
        Magick::Image image(shaken.blurred.width, shaken.blurred.height, "RGB", Magick::ShortPixel, samples.data());
        // Set before writing, so that the file keeps 16 bits per sample; the check on the saved
        // depth relies on such an input.
        image.depth(16);
        image.write(input.toStdString());
    }
    const QByteArray inputBytes = bytesOf(input);

    current()
        .when("photograph open in compare view", readyToProcess,
              [] {
                  AlgorithmComboBox* algorithm =
                      mainWindow()->settingsFrame()->findChild<AlgorithmComboBox*>("algorithmBox");
                  algorithm->setCurrentIndex(1);
                  // Qt emits activated only for a choice made by the user, not for
                  // setCurrentIndex, so the signal is sent by hand after the index is in place.
                  emit algorithm->activated(1);
                  click(form()->previewButton);
              })
        .when(
            "preview shown", [] { return form()->previewLabel->isVisible() && form()->processButton->isEnabled(); },
            [input, inputBytes] {
                // A preview must not touch the input; it changes only with SAVE.
                EXPECT_EQ(bytesOf(input), inputBytes);
                click(form()->processButton);
            },
            240000)
        .when(
            "whole image processed", processedFully,
            [] {
                EXPECT_TRUE(screenshot(mainWindow(), "editor_real_compare_after_process"));
                expectProgramEnd();
                click(form()->saveButton);
            },
            400000);
    EXPECT_EQ(run({input}), 0);
    EXPECT_TRUE(current().finished());
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();

    const Picture saved = readPicture(input);
    // An ASSERT, so that a picture of the wrong width stops the test before it is compared with
    // the sharp one.
    ASSERT_EQ(saved.width, 256u);
    EXPECT_EQ(saved.height, 192u);
    EXPECT_EQ(saved.depth, 16u);
    Photo result{saved.width, saved.height, 3, std::vector<double>(saved.samples.size())};
    // Brings 16-bit samples to the range 0 to 1: 65535 becomes 1.0.
    for (std::size_t i = 0; i < saved.samples.size(); ++i) result.values[i] = saved.samples[i] / 65535.0;
    const double before = registeredPsnr(shaken.blurred, shaken.sharp, 16);
    const double after = registeredPsnr(result, shaken.sharp, 16);
    // Both values are measured against the same sharp picture, so only the gain counts: 24.0 to
    // 25.2 dB would pass, 24.0 to 24.6 dB would not.
    EXPECT_GE(after - before, 1.0) << before << " -> " << after;
    std::printf("PSNR %.2f dB -> %.2f dB\n", before, after);
    EXPECT_TRUE(profile.temporaryFiles().isEmpty()) << profile.temporaryFiles().join(' ').toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    // ImageMagick has to be initialised before its first use, and tests create images before they
    // call run.
    Magick::InitializeMagick(*argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

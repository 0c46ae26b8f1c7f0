// Velkaro+ driven end to end in this process (see ProgramScript.h): each test
// is its own process (gtest_discover_tests), with a fresh profile, no
// participation question, and the compute plug-in of the build's shared
// folder or the fake workflow plug-in.

#include <gtest/gtest.h>

#include <Magick++.h>
#include <stdlib.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "FakePlugins.h"
#include "ProgramScript.h"
#include "ShakenPhotograph.h"
#include "app/RunProgram.h"
#include "core/ImageDataStorage.h"
#include "core/SettingsStore.h"
#include "pipeline/BatchPainterDelegate.h"
#include "support/Photos.h"
#include "ui/AdvancedSettings.h"
#include "ui/AlgorithmComboBox.h"
#include "ui/BatchProcessingStatusDialog.h"
#include "ui/BatchView.h"
#include "ui/CompareView.h"
#include "ui/ExtendedSlider.h"
#include "ui/FileDialogs.h"
#include "ui/ImageWidget.h"
#include "ui/InputDialog.h"
#include "ui/ProcessingFinishedDialog.h"
#include "ui/ProgressBarWidget.h"
#include "ui/QuestionDialog.h"
#include "ui/UIMessages.h"
#include "ui/standalone/UIBuilder.h"
#include "ui_AdvancedSettings.h"
#include "ui_MainWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace script;

// A fresh home, its store saying the participation question was answered,
// and the fake workflow plug-in in a shared folder when asked for.
class Profile {
public:
    // Points this process's environment at a temporary home. Build it before run(), because the
    // program finds its folders through these variables, and keep it until the files are checked.
    // The variables are not put back afterwards, which suits one test per process.
    explicit Profile(bool fakePlugin)
    {
        for (const char* sub : {"home", "appdata", "config", "data", "cache", "photos", "tmp"})
            QDir(root.path()).mkpath(sub);
        // Temporary files land in a folder of their own, so a test can check that the program left
        // none behind. The root itself was made before this line and is not inside it.
        setenv("TMPDIR", path("tmp").toUtf8().constData(), 1);
        setenv("HOME", path("home").toUtf8().constData(), 1);
        setenv("APPDATA", path("appdata").toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", path("config").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", path("data").toUtf8().constData(), 1);
        setenv("XDG_CACHE_HOME", path("cache").toUtf8().constData(), 1);
        // Cleared so that neither the shared folders nor the desktop session of the machine reach
        // the program. The fake plug-in's folder is set again just below.
        for (const char* name : {"PROGRAMFILES", "COMMONPROGRAMFILES", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
        if (fakePlugin) {
            const fs::path folder = fs::path(path("common").toStdString()) / "TVN shared" / "Velkaro+";
            fs::create_directories(folder);
            fs::create_symlink(fakePluginPath("FakeWorkflowWrapper"), folder / "FakeWorkflowWrapper.so");
            setenv("COMMONPROGRAMFILES", path("common").toUtf8().constData(), 1);
        }
        // Has to follow the variables above: the store's place depends on them, and the answer
        // would otherwise go into another profile. Without it the participation question would
        // open and no step answers it.
        openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", false);
    }

    QString path(const QString& name) const { return root.filePath(name); }
    QString projectFolder(const QString& project) const { return path("home/Documents/Velkaro/" + project); }

    QStringList filesBelow(const QString& folder, const QStringList& patterns) const
    {
        QStringList found;
        // Hidden files are not listed here, and the patterns are matched against names alone.
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        return found;
    }

private:
    QTemporaryDir root;
};

// Plays the queued steps through one whole life of the program and returns its exit code. It
// blocks until the program has closed, so steps are queued before it and results on disk are
// checked after it. Call it once per process.
int run()
{
    // Qt keeps the argument count and array for as long as the application lives and may change
    // them, so they are writable and end with a null pointer.
    static char name[] = "Velkaro+";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    current().install();
    // As main does.
    installInfoDialogMessages();
    return runProgram<standalone::UIBuilder>(count, arguments);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be read gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A 64 x 48 colour picture, a little different for each seed.
QString writeJpeg(const QString& path, int seed)
{
    QImage image(64, 48, QImage::Format_RGB888);
    // The seed shifts red by 40 a step and wraps at 256: with seed 1, x = 60 gives 240 + 40 = 280,
    // stored as 24. Pictures from different seeds therefore never have the same red at the same
    // place.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor((x * 4 + seed * 40) % 256, y * 5, 128));
    image.save(path, "JPEG", 95);
    return path;
}

Ui::MainWindow* form()
{
    // Needs the main window to exist. Steps that may be polled earlier test mainWindow() first, as
    // comparePageShown does.
    return mainWindow()->form();
}

bool comparePageShown()
{
    return mainWindow() && form()->viewStackedWidget->currentWidget() == form()->compareWidget;
}

QToolButton* builderButton(const char* name)
{
    return widget<QToolButton>(name);
}

// The two pictures of the compare view differ somewhere.
bool compareHalvesDiffer()
{
    // Compares what is drawn on screen, not the images behind it, so zoom and overlays count too.
    // With fewer than two pictures there is nothing to compare and the answer is false; different
    // sizes count as different.
    const QList<ImageWidget*> halves = form()->compareView->findChildren<ImageWidget*>();
    if (halves.size() < 2) return false;
    const QImage a = halves[0]->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = halves[1]->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size()) return true;
    long long difference = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) difference += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // The summed grey difference must exceed a quarter level per pixel on average. For halves of
    // 400 x 300 that is 120000 / 4 = 30000, so a few stray pixels are not enough.
    return difference > a.width() * a.height() / 4;
}

void clickProjectRowAt(int row)
{
    // The row must be in view: the click goes to the place where the list draws it.
    const QRect cell = form()->projectsView->visualRect(form()->projectsView->model()->index(row, 0));
    QTest::mouseClick(form()->projectsView->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void clickProjectRow(const QString& name)
{
    QAbstractItemModel* projects = form()->projectsView->model();
    // Starts at 1 because row 0 is the row in which new projects are named. The first project with
    // this name is taken, and none at all is a failure.
    for (int row = 1; row < projects->rowCount(); ++row)
        if (projects->index(row, 0).data().toString() == name) {
            const QRect cell = form()->projectsView->visualRect(projects->index(row, 0));
            QTest::mouseClick(form()->projectsView->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            return;
        }
    ADD_FAILURE() << "no project " << name.toStdString();
}

// ---------------------------------------------------------------------------
// The real compute plug-in on a shaken photograph.

void writeTiff16(const Photo& photo, const QString& path)
{
    const std::vector<std::uint16_t> samples = toSamples16(photo);
    // The samples lie interleaved as red, green, blue, 16 bits each, which is the layout "RGB"
    // with ShortPixel tells Magick++ to expect.
    Magick::Image image(photo.width, photo.height, "RGB", Magick::ShortPixel, samples.data());
    // Fixes the depth that goes into the file, so the program really gets a 16-bit input and the
    // check for a 16-bit result means something.
    image.depth(16);
    image.write(path.toStdString());
}

// A saved picture as samples from 0 to 1, along with the depth and colour type of the file, which
// the samples alone no longer show.
struct ReadBack {
    Photo photo;
    std::size_t depth = 0;
    bool rgb = false;
};

ReadBack readTiff(const QString& path)
{
    Magick::Image image;
    image.read(path.toStdString());
    ReadBack r;
    r.depth = image.depth();
    // True for plain colour without an alpha channel; a grey or palette file gives false.
    r.rgb = image.type() == Magick::TrueColorType;
    r.photo = Photo{image.columns(), image.rows(), 3, std::vector<double>(image.columns() * image.rows() * 3)};
    std::vector<std::uint16_t> samples(r.photo.values.size());
    image.write(0, 0, image.columns(), image.rows(), "RGB", Magick::ShortPixel, samples.data());
    // Full scale becomes 1: 65535 gives 1.0 and 13107 gives 0.2, the same range as the reference
    // photograph.
    for (std::size_t i = 0; i < samples.size(); ++i) r.photo.values[i] = samples[i] / 65535.0;
    return r;
}

TEST(StandaloneRealPlugin, DroppedShakenPhotographIsPreviewedProcessedSavedAndReopened)
{
    // Without the fake, the shared folder variables stay unset and the build's own compute plug-in
    // is used.
    Profile profile(false);
    const Shaken shaken = shakenPhotograph();
    const QString input = profile.path("photos/retina_shaken.tif");
    writeTiff16(shaken.blurred, input);
    // Kept to prove at the end that the program wrote its result elsewhere and left the dropped
    // file as it was.
    const QByteArray inputBytes = bytesOf(input);

    // The steps hold references to these two. That works because run() returns before this
    // function does, and no step runs after it.
    QString project;
    bool progressSeen = false;
    current()
        .when(
            "window shown on the empty batch page",
            [] { return mainWindow() && mainWindow()->isVisible() && batchView() && batchView()->isVisible(); },
            [] {
                EXPECT_EQ(form()->viewStackedWidget->currentWidget(), batchView());
                for (QToolButton* button :
                     {form()->singleButton, form()->splitButton, form()->compareButton, builderButton("batchButton"),
                      builderButton("resultsButton"), builderButton("folderButton")})
                    EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
                EXPECT_EQ(batchTable(), nullptr);
                EXPECT_TRUE(screenshot(mainWindow(), "standalone_empty_batch_page"));
            })
        .then("drop the photograph", [input] { dropFiles({input}); })
        .when(
            "project name asked", [] { return modal<InputDialog>() != nullptr; },
            [&project] {
                // Read before the click closes the box. The suggested name is needed twice later,
                // to find the project in the list and to find its folder on disk.
                project = modal<InputDialog>()->text();
                EXPECT_FALSE(project.isEmpty());
                click(modal<InputDialog>()->findChild<QPushButton*>("okButton"));
            })
        .when(
            "thumbnail loaded", [] { return cellLoaded(0); },
            [] {
                EXPECT_EQ(batchTableCount(), 1);
                EXPECT_TRUE(builderButton("batchButton")->isChecked());
                EXPECT_TRUE(builderButton("resultsButton")->isEnabled());
                openThumbnail(0, 0);
            })
        .when(
            "photograph open in compare view", [] { return comparePageShown() && form()->previewButton->isEnabled(); },
            [] {
                EXPECT_TRUE(builderButton("backButton")->isVisible());
                EXPECT_FALSE(builderButton("resultsButton")->isVisible());
                AlgorithmComboBox* algorithm =
                    mainWindow()->settingsFrame()->findChild<AlgorithmComboBox*>("algorithmBox");
                algorithm->setCurrentIndex(1);
                // Qt emits activated for a user's choice and not for setCurrentIndex, so the
                // signal is sent by hand for the slots that listen to it.
                emit algorithm->activated(1);
                EXPECT_EQ(algorithm->currentText(), "MOTION +");
                EXPECT_EQ(mainWindow()->settingsFrame()->findChild<ExtendedSlider*>("blurSlider")->value(), 0);
                click(form()->previewButton);
            })
        .when(
            "preview shown", [] { return form()->previewLabel->isVisible() && form()->processButton->isEnabled(); },
            [] {
                EXPECT_TRUE(compareHalvesDiffer());
                EXPECT_TRUE(screenshot(mainWindow(), "standalone_compare_before_process"));
                click(form()->processButton);
            },
            240000)
        .when(
            "whole image processed",
            [&progressSeen] {
                const QList<ProgressBarWidget*> bars = form()->compareView->findChildren<ProgressBarWidget*>();
                // The condition doubles as an observer. It is asked on every tick while the image
                // is processed and remembers whether a progress bar was visible at any of them,
                // which could no longer be seen once the result is there.
                for (ProgressBarWidget* bar : bars) progressSeen = progressSeen || bar->isVisible();
                return form()->saveButton->isVisible() && form()->saveButton->isEnabled();
            },
            [&progressSeen] {
                EXPECT_TRUE(progressSeen);
                EXPECT_TRUE(compareHalvesDiffer());
                EXPECT_TRUE(screenshot(mainWindow(), "standalone_compare_after_process"));
                click(form()->saveButton);
            },
            400000)
        .when(
            "finished box after saving", [] { return modal<ProcessingFinishedDialog>() != nullptr; },
            [] { click(modal<ProcessingFinishedDialog>()->findChild<QToolButton*>("okButton")); })
        .then("back to the batch page", [] { click(builderButton("backButton")); })
        .when(
            "batch page again", [] { return form()->viewStackedWidget->currentWidget() == batchView(); },
            [] {
                EXPECT_EQ(form()->scaleComboBox->currentText(), "50%");
                // A second project, named in the create row, becomes current.
                QAbstractItemModel* projects = form()->projectsView->model();
                // Writes the name through the model in the edit role, the way an editor in the
                // list hands over typed text.
                projects->setData(projects->index(0, 0), "Second", Qt::EditRole);
            })
        .when(
            "second project empty", [] { return batchView()->findChild<QWidget*>("frame")->isVisible(); },
            [] {
                // An empty project: the drop area with its wide margin, nothing to process.
                EXPECT_EQ(batchView()->layout()->contentsMargins().left(), 30);
                EXPECT_FALSE(batchTable()->isVisible());
                EXPECT_FALSE(form()->processButton->isEnabled());
                // Named in place, the new project is the list's current row, so a
                // click on the first project reaches it.
                EXPECT_EQ(form()->projectsView->currentIndex().data().toString().toStdString(), "Second");
            })
        .then("reopen the first project", [&project] { clickProjectRow(project); })
        .when(
            "first project's thumbnail back", [] { return cellLoaded(0) && cellState(0) >= 0; },
            [] {
                // Choosing a project does not make a second table.
                EXPECT_EQ(batchTableCount(), 1);
                // The margin is back from the 30 of the empty drop area to the 5 used around a
                // filled table.
                EXPECT_EQ(batchView()->layout()->contentsMargins().left(), 5);
                EXPECT_TRUE(batchTable()->isVisible());
                openThumbnail(0, 0);
            })
        .when(
            "its settings back", [] { return comparePageShown(); },
            [] {
                AdvancedSettings* panel = mainWindow()->settingsFrame();
                // The algorithm and blur level chosen before the first run must come back with the
                // project and not fall back to their defaults.
                EXPECT_EQ(panel->findChild<AlgorithmComboBox*>("algorithmBox")->currentIndex(), 1);
                EXPECT_EQ(panel->findChild<ExtendedSlider*>("blurSlider")->value(), 0);
                closeEverything();
            });

    // Everything queued above happens inside this call. What follows looks at files and recorded
    // values, since the windows are gone.
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(current().finished());

    const QString saved = profile.projectFolder(project) + "/retina_shaken_velk.tif";
    // On failure the listing of all files in the profile shows where the result went instead.
    ASSERT_TRUE(QFile::exists(saved)) << saved.toStdString() << "\n"
                                      << profile.filesBelow(profile.path(""), {"*"}).join('\n').toStdString();
    const ReadBack result = readTiff(saved);
    EXPECT_EQ(result.photo.width, 256u);
    EXPECT_EQ(result.photo.height, 192u);
    EXPECT_EQ(result.depth, 16u);
    EXPECT_TRUE(result.rgb);
    // Both scores are measured against the sharp original, so their difference is what processing
    // gained. At least 1 dB is asked, a mean squared error smaller by a factor of about 1.26.
    const double before = registeredPsnr(shaken.blurred, shaken.sharp, 16);
    const double after = registeredPsnr(result.photo, shaken.sharp, 16);
    EXPECT_GE(after - before, 1.0) << before << " -> " << after;
    std::printf("PSNR %.2f dB -> %.2f dB\n", before, after);
    EXPECT_EQ(bytesOf(input), inputBytes);
    EXPECT_FALSE(profile.filesBelow(profile.path("appdata/Velkaro+/Profiles"), {"*.psf"}).isEmpty());
    // An information box would have been closed by the script without failing a step, so its text
    // is looked for here.
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();
}

// ---------------------------------------------------------------------------
// The fake workflow plug-in: runs held, failing or cancelled at will.

FakePluginState& fake()
{
    // A reference to the fake's live state: a flag set in a step takes effect on the run in
    // progress, and the counters can be read at any time.
    return fakePluginState("FakeWorkflowWrapper");
}

// The steps from the empty page to `count` loaded thumbnails, the first photo
// dropped alone and the others added to the table.
void addPhotos(const QStringList& photos, int loaded)
{
    // Queues its steps in front of the test's own, so call it first. The first photo goes alone
    // because its drop opens the box for the project name, and a project must exist before the
    // rest can be added to it.
    current()
        .when(
            "window shown", [] { return mainWindow() && mainWindow()->isVisible() && batchView(); },
            [photos] { dropFiles({photos.front()}); })
        .when(
            "project name asked", [] { return modal<InputDialog>() != nullptr; },
            [] { click(modal<InputDialog>()->findChild<QPushButton*>("okButton")); })
        .when(
            "first thumbnail", [] { return cellLoaded(0); },
            [photos] {
                if (photos.size() > 1) dropFiles(photos.mid(1));
            })
        .when(
            "thumbnails",
            [loaded, photos] {
                int done = 0;
                // A failed thumbnail is as final as a loaded one and counts as 1 too. Three photos
                // of which one is damaged give 1 + 1 + 1 = 3 and the script moves on, where
                // waiting for loaded cells alone would time out.
                for (int i = 0; i < photos.size(); ++i) done += cellLoaded(i) || cellState(i) == LoadingFailed;
                return done == photos.size() && loaded >= 0;
            },
            [] {});
}

QString projectFolder(const Profile& profile)
{
    // Finds the folder through the disk, for tests that accepted the suggested project name
    // without reading it. They make a single project, so the first folder is the right one.
    const QStringList projects =
        QDir(profile.path("home/Documents/Velkaro")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return projects.isEmpty() ? QString() : profile.projectFolder(projects.front());
}

TEST(StandaloneFakePlugin, CancelDuringAHeldRunEndsItCancelled)
{
    Profile profile(true);
    const QString photo = writeJpeg(profile.path("photos/a.jpg"), 1);
    // The counters are compared as a difference, so calls made before the test do not matter.
    const int deconvolutionsBefore = fake().deconvolution.count + fake().deblur.count;
    addPhotos({photo}, 1);
    current()
        .then("open it", [] { openThumbnail(0, 0); })
        .when(
            "compare view", [] { return comparePageShown() && form()->processButton->isEnabled(); },
            [] {
                // Set before the click, or the run could be past its estimate by the time the fake
                // is told to wait.
                fake().estimationWaitsForCancel = true;
                click(form()->processButton);
            })
        .when(
            "run held", [] { return form()->stopButton->isVisible() && form()->stopButton->isEnabled(); },
            [] {
                EXPECT_FALSE(builderButton("backButton")->isVisible());
                click(form()->stopButton);
            })
        .when(
            "run ended", [] { return builderButton("backButton")->isVisible() && !form()->stopButton->isVisible(); },
            [] {
                EXPECT_FALSE(form()->saveButton->isEnabled());
                EXPECT_FALSE(form()->previewLabel->isVisible());
                fake().estimationWaitsForCancel = false;
                closeEverything();
            });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(current().finished());
    // An unchanged count shows that the cancel took effect during the estimate and that no later
    // stage was started with an unfinished kernel.
    EXPECT_EQ(fake().deconvolution.count + fake().deblur.count, deconvolutionsBefore);
    EXPECT_TRUE(QDir(projectFolder(profile)).entryList(QDir::Files).isEmpty());
}

// Batches: the finished box without errors, only the status box with them.
struct BatchCase {
    const char* name;
    // Counted from the start of the batch, with 0 for no failure. The number of error rows is also
    // the number of results that must not be there.
    int failAtCall;
    bool finishedBox;
    int errorRows;
};

// GoogleTest finds this by its name and shows the case's name in messages; otherwise it would
// print the struct's raw bytes.
void PrintTo(const BatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandaloneBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(StandaloneBatch, EndsWithTheBoxItsErrorsAsk)
{
    const BatchCase c = GetParam();
    Profile profile(true);
    QStringList photos;
    for (int i = 0; i < 3; ++i) photos << writeJpeg(profile.path(QString("photos/p%1.jpg").arg(i)), i);
    // The fake counts its calls from the beginning, so the case's number is added to the calls so
    // far: after 4 calls, a 3 becomes 7. Zero must stay zero, as it switches failing off.
    fake().failAtCall = c.failAtCall ? fake().operationCalls + c.failAtCall : 0;
    bool finishedBoxSeen = false;
    // Stays -1 when the status box never opens, which is a different outcome from a box with no
    // rows.
    int statusRows = -1;
    addPhotos(photos, 3);
    current()
        .then("process the batch",
              [c] {
                  EXPECT_EQ(batchTableCount(), 1);
                  if (c.failAtCall) EXPECT_TRUE(screenshot(mainWindow(), "standalone_batch_three_thumbnails"));
                  click(form()->processButton);
              })
        .when(
            "a box at the end",
            [] {
                return modal<ProcessingFinishedDialog>() != nullptr || modal<BatchProcessingStatusDialog>() != nullptr;
            },
            [&finishedBoxSeen, &statusRows] {
                // Either box is accepted here and only recorded. Which one was right is decided
                // after the run, so a wrong box fails a comparison instead of letting the step run
                // into its time limit.
                if (auto* box = modal<ProcessingFinishedDialog>()) {
                    finishedBoxSeen = true;
                    click(box->findChild<QToolButton*>("okButton"));
                } else if (auto* box = modal<BatchProcessingStatusDialog>()) {
                    statusRows = box->findChild<QTableView*>("tableView")->model()->rowCount();
                    click(box->findChild<QPushButton*>("okButton"));
                }
            })
        .when(
            "nothing more", [] { return modal<QDialog>() == nullptr; },
            [] { QTimer::singleShot(300, [] { closeEverything(); }); });
    EXPECT_EQ(run(), 0);
    fake().failAtCall = 0;
    EXPECT_TRUE(current().finished());
    EXPECT_EQ(finishedBoxSeen, c.finishedBox);
    // For OneFails the status box must show 1 row and 3 - 1 = 2 results must exist. For AllDone
    // the rows stay at -1 and all 3 results are there.
    EXPECT_EQ(statusRows, c.finishedBox ? -1 : c.errorRows);
    EXPECT_EQ(QDir(projectFolder(profile)).entryList({"*_velk.jpg"}, QDir::Files).size(), 3 - c.errorRows);
}

INSTANTIATE_TEST_SUITE_P(Batches, StandaloneBatch,
                         ::testing::Values(BatchCase{"AllDone", 0, true, 0}, BatchCase{"OneFails", 3, false, 1}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

// Cut inside its header: a JPEG cut later still decodes, its missing rows
// grey, with the decoder's warning in the log.
TEST(StandaloneFakePlugin, JpegCutInHalfGetsTheFailedThumbnailAndOneMessage)
{
    Profile profile(true);
    const QString good1 = writeJpeg(profile.path("photos/a.jpg"), 1);
    const QString cut = writeJpeg(profile.path("photos/cut.jpg"), 2);
    const QString good2 = writeJpeg(profile.path("photos/c.jpg"), 3);
    {
        // The inner block closes the file before the program reads it, so the shorter length is on
        // disk by then.
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    const QByteArray cutBytes = bytesOf(cut);
    // FF DA is the marker that opens the picture data in a JPEG. Finding it in the half that is
    // left makes sure the header is complete, so the test meets a damaged picture and not an
    // unreadable header.
    ASSERT_TRUE(cutBytes.contains("\xFF\xDA")) << "cut inside the header";
    addPhotos({good1, cut, good2}, 3);
    current().then("look", [] {
        EXPECT_EQ(batchTableCount(), 1);
        EXPECT_TRUE(cellLoaded(0));
        // The damaged file keeps its own cell between the two good ones, which must both load in
        // spite of it.
        EXPECT_EQ(cellState(1), LoadingFailed);
        EXPECT_TRUE(cellLoaded(2));
        QTimer::singleShot(300, [] { closeEverything(); });
    });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(current().finished());
    // A batch load's failure is told by the thumbnail and one line of the
    // log naming the file; boxes only open for the single image.
    EXPECT_TRUE(current().infoTexts().isEmpty()) << current().infoTexts().join('\n').toStdString();
    const QString log = QString::fromUtf8(bytesOf(profile.path("appdata/Velkaro+/Logs/Log.txt")));
    const QString message = QString("Image file %1 is incomplete or damaged.").arg(cut);
    EXPECT_EQ(log.count(message), 1) << log.toStdString();
    // The count proves one message, this pattern that it stands on a line marked as an error. The
    // path is escaped because its dots and other signs would act as operators in the expression.
    EXPECT_TRUE(log.contains(QRegularExpression("ERROR: .*" + QRegularExpression::escape(message))))
        << log.toStdString();
    EXPECT_EQ(bytesOf(cut), cutBytes);
}

TEST(StandaloneFakePlugin, ClosingDuringTheBatchCancelsItAndReturnsZero)
{
    Profile profile(true);
    QStringList photos;
    for (int i = 0; i < 2; ++i) photos << writeJpeg(profile.path(QString("photos/p%1.jpg").arg(i)), i);
    addPhotos(photos, 2);
    current()
        .then("process held",
              [] {
                  fake().estimationWaitsForCancel = true;
                  click(form()->processButton);
              })
        .when(
            "running", [] { return form()->stopButton->isEnabled() && !builderButton("batchButton")->isEnabled(); },
            [] { mainWindow()->close(); });
    const int deconvolutionsBefore = fake().deconvolution.count + fake().deblur.count;
    EXPECT_EQ(run(), 0);
    // Reset after the run has ended; doing it earlier would let the batch go on to its results.
    fake().estimationWaitsForCancel = false;
    EXPECT_TRUE(current().finished());
    EXPECT_EQ(fake().deconvolution.count + fake().deblur.count, deconvolutionsBefore);
    EXPECT_TRUE(QDir(projectFolder(profile)).entryList({"*_velk.jpg"}, QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------------
// The builder's own widgets over the fake plug-in.

TEST(StandaloneBuilder, DestinationWidgetsFollowTheProjectAndTheFolderDialog)
{
    Profile profile(true);
    const QString photo = writeJpeg(profile.path("photos/a.jpg"), 1);
    // Two folder names of 40 letters make this path too long for the label whatever the temporary
    // root is. The other path is 121 characters long but has a single separator, so there is no
    // middle to leave out.
    const QString deep = profile.path("out/" + QString(40, 'd') + "/" + QString(40, 'e') + "/last");
    const QString flat = "/" + QString(120, 'f');
    QDir().mkpath(deep);
    QStringList answers{QString(), deep, flat};
    QStringList startFolders;
    // Stands in for the folder dialog and gives one answer per click: first the empty string of a
    // cancelled dialog, then the deep path, then the flat one. It also notes the folder each
    // dialog was to start in.
    setFolderChooser([&](QWidget*, const QString&, const QString& folder) {
        startFolders << folder;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    UrlRecorder urls;
    QString projectDestination;
    addPhotos({photo}, 1);
    current()
        .then("the project's folder",
              [&] {
                  QLabel* label = widget<QLabel>("destinationFolderLabel");
                  // The tooltip is compared as the full path throughout, since the label itself
                  // may show a shortened one.
                  projectDestination = label->toolTip();
                  EXPECT_TRUE(projectDestination.endsWith("/Documents/Velkaro/" + QDir(projectDestination).dirName()));
                  EXPECT_EQ(label->text(), projectDestination);
                  click(builderButton("folderButton"));
              })
        .then("a cancelled dialog changes nothing",
              [&] {
                  EXPECT_EQ(widget<QLabel>("destinationFolderLabel")->toolTip(), projectDestination);
                  click(builderButton("folderButton"));
              })
        .then("a long path with several separators is shortened",
              [&] {
                  QLabel* label = widget<QLabel>("destinationFolderLabel");
                  EXPECT_EQ(label->toolTip(), deep);
                  // Everything up to and including the second separator. For a path such as
                  // /tmp/x/y/last this is "/tmp/", and the label must read "/tmp/.../last".
                  const QString first = deep.left(deep.indexOf('/', 1) + 1);
                  EXPECT_EQ(label->text(), first + ".../last");
                  click(builderButton("resultsButton"));
                  // Leaves this step alone when it fails, before front() is called on an empty
                  // list. The later steps still run.
                  ASSERT_EQ(urls.opened.size(), 1);
                  EXPECT_EQ(urls.opened.front(), QUrl::fromLocalFile(deep));
                  click(builderButton("folderButton"));
              })
        .then("a long path with one separator is shown whole",
              [&] {
                  QLabel* label = widget<QLabel>("destinationFolderLabel");
                  EXPECT_EQ(label->text(), flat);
                  EXPECT_EQ(label->toolTip(), flat);
                  // Row 0 names new projects and is none itself, so clicking it must not empty the
                  // table or bring back the project's own folder.
                  clickProjectRowAt(0);
              })
        .then("row 0 refreshes only the destination widgets", [&] {
            EXPECT_EQ(batchTableCount(), 1);
            EXPECT_TRUE(cellLoaded(0));
            EXPECT_TRUE(batchTable()->isVisible());
            EXPECT_TRUE(builderButton("resultsButton")->isEnabled());
            EXPECT_EQ(widget<QLabel>("destinationFolderLabel")->toolTip(), flat);
            closeEverything();
        });
    EXPECT_EQ(run(), 0);
    // The chooser refers to local variables of this test, so it is taken out before they go.
    setFolderChooser(nullptr);
    EXPECT_TRUE(current().finished());
    // The first photo's folder, as the list is not empty.
    EXPECT_EQ(startFolders, QStringList({profile.path("photos"), profile.path("photos"), profile.path("photos")}));
}

class StandaloneBack : public ::testing::TestWithParam<bool> {};

TEST_P(StandaloneBack, WithAnUnsavedResultAsksAndSavesOrDeletes)
{
    // True answers the question with yes and expects a saved file; false answers no and expects
    // none.
    const bool yes = GetParam();
    Profile profile(true);
    const QString photo = writeJpeg(profile.path("photos/a.jpg"), 1);
    const QString other = writeJpeg(profile.path("photos/b.jpg"), 2);
    addPhotos({photo, other}, 2);
    QString fileName;
    QElapsedTimer asked;
    current()
        .then("open it", [] { openThumbnail(0, 0); })
        .when(
            "compare view", [] { return comparePageShown() && form()->processButton->isEnabled(); },
            [] { click(form()->processButton); })
        .when(
            "result", [] { return form()->saveButton->isVisible() && form()->saveButton->isEnabled(); },
            [&fileName, &asked] {
                fileName = form()->fileNameLabel->text();
                // A thumbnail's request while an image is open does nothing.
                auto* delegate = qobject_cast<BatchPainterDelegate*>(batchTable()->itemDelegate());
                // Asks for the second photo, position 1, while the first is open with an unsaved
                // result. If this were obeyed, the result would be replaced without a question.
                emit delegate->singleImageSelected(1);
                asked.start();
            })
        .when(
            "still the same image a moment later", [&asked] { return asked.elapsed() > 1000; },
            [&fileName] {
                EXPECT_TRUE(fileName.startsWith("a.jpg")) << fileName.toStdString();
                EXPECT_TRUE(comparePageShown());
                EXPECT_EQ(form()->fileNameLabel->text(), fileName);
                EXPECT_TRUE(form()->saveButton->isEnabled());
                click(builderButton("backButton"));
            })
        .when(
            "asked", [] { return modal<QuestionDialog>() != nullptr; },
            [yes] {
                if (yes)
                    modal<QuestionDialog>()->accept();
                else
                    modal<QuestionDialog>()->reject();
            })
        .when(
            "saved box when saved", [yes] { return !yes || modal<ProcessingFinishedDialog>() != nullptr; },
            [yes] {
                if (yes) click(modal<ProcessingFinishedDialog>()->findChild<QToolButton*>("okButton"));
            })
        .when(
            "batch page", [] { return form()->viewStackedWidget->currentWidget() == batchView(); },
            [] {
                EXPECT_EQ(form()->scaleComboBox->currentText(), "50%");
                // Leaving the image must clear its name and preview as well; otherwise the batch
                // page would still show parts of a picture that is no longer open.
                EXPECT_TRUE(form()->fileNameLabel->text().isEmpty());
                EXPECT_FALSE(form()->previewLabel->isVisible());
                EXPECT_TRUE(builderButton("batchButton")->isChecked());
                EXPECT_FALSE(builderButton("backButton")->isVisible());
                closeEverything();
            });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(current().finished());
    // One comparison covers both answers: the file must exist after yes and must not after no.
    EXPECT_EQ(QFile::exists(projectFolder(profile) + "/a_velk.jpg"), yes);
    // Whichever way the question was answered, the unsaved result must not remain as a temporary
    // file. The profile directed temporary files to this folder, so a leftover shows up here.
    EXPECT_TRUE(profile.filesBelow(profile.path("tmp"), {"*"}).isEmpty())
        << profile.filesBelow(profile.path("tmp"), {"*"}).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, StandaloneBack, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Yes" : "No"; });

}  // namespace

int main(int argc, char** argv)
{
    // ImageMagick has to be initialised before its first use, and the tests write and read TIFF
    // files through it outside the program's own start-up.
    Magick::InitializeMagick(*argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

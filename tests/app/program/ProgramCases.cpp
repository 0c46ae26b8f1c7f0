/*
 * Runs the whole program with a builder that watches and drives it, and prints what happens as
 * lines on standard output for a test to read. Environment variables choose the case: an exception
 * during construction or build, an idle run that closes itself, or one image loaded and processed
 * with the window closed afterwards or in mid-run. runProgramCase() prepares the message sink and
 * the stored settings and then hands over to runProgram, after which CaseBuilder acts from its
 * constructor, build(), timers and signals, and reports its totals in its destructor.
 */
#include "ProgramCases.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMetaType>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "FakePlugins.h"
#include "app/RunProgram.h"
#include "core/ImageDataStorage.h"
#include "core/OutputSettings.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"
#include "core/UIStatus.h"
#include "pipeline/ImageLoader.h"
#include "pipeline/ImageProcessor.h"
#include "pipeline/LoadingController.h"
#include "pipeline/ProcessingController.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/ThreadStatusHandler.h"
#include "ui/InfoDialog.h"
#include "ui/MainWindow.h"
#include "ui/ProcessingFinishedDialog.h"
#include "ui/standalone/UIBuilder.h"

namespace {

// Flushes after each line, so that what was said before a crash or an abrupt exit still reaches
// the reader.
void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString caseName()
{
    return qEnvironmentVariable("VELK_PROGRAM_CASE");
}

// Before the builder's base exists: what the core alone left in the context.
const std::shared_ptr<UIContext>& beforeBuilder(const std::shared_ptr<UIContext>& context)
{
    say(QString("SLOTS_AFTER_CORE %1").arg(context->filledSlots()));
    say(QString("EXTRA_SLOTS %1").arg(bool(context->extraThread1) && bool(context->extraThread2)));
    // A queued connection can carry an argument only if its type is registered under the name
    // used, so a name listed here would mean signals lost between threads.
    QStringList missing;
    for (const char* name :
         {"ProcessingStatus::ProcessingStatus", "LoadingStatus::LoadingStatus", "GpuWarning::GpuWarning",
          "ProcessingTask", "ImageDataStorage", "ProcessingSettings", "OutputSettings", "MetaInformation"})
        if (QMetaType::type(name) == QMetaType::UnknownType) missing << name;
    say(QString("UNREGISTERED_TYPES %1").arg(missing.isEmpty() ? "none" : missing.join(',')));
    // Thrown while the base's argument is being evaluated, so no builder exists yet and its
    // destructor, with the STOP_REPORTS line, does not run.
    if (caseName() == "throw-in-constructor") throw std::runtime_error("Builder could not be made");
    return context;
}

class CaseBuilder : public standalone::UIBuilder {
public:
    // beforeBuilder() is called inside the initialiser so that it runs ahead of the base
    // constructor. In the body, this->context is the base's member, which the parameter hides.
    CaseBuilder(std::shared_ptr<UIContext> context, QObject* parent) : UIBuilder(beforeBuilder(context), parent)
    {
        say(QString("SLOTS_AFTER_BUILDER %1").arg(this->context->filledSlots()));
        // Counted on the workers' threads, as they leave their loops.
        QObject::connect(
            this->context->imageLoader.get(), &ImageLoader::loadingFinished, this->context->imageLoader.get(),
            [this](LoadingStatus::LoadingStatus status) {
                // Runs on the loader's thread because the connection is direct, so it may touch
                // nothing of the builder but the atomic counters. The connection is tied to the
                // loader and not to the builder, so the loader must have stopped signalling before
                // the builder is gone.
                if (status == LoadingStatus::Stop) ++loaderStops;
            },
            Qt::DirectConnection);
        QObject::connect(
            this->context->imageProcessor.get(), &ImageProcessor::processingFinished,
            this->context->imageProcessor.get(),
            [this](const QString&, int status) {
                if (status == ProcessingStatus::Stop) ++processorStops;
                if (status == ProcessingStatus::Cancelled) ++cancelledReports;
            },
            Qt::DirectConnection);
    }

    ~CaseBuilder() override
    {
        say(QString("STOP_REPORTS %1 %2").arg(loaderStops.load()).arg(processorStops.load()));
        // The hash is set only by processOneImage(), so the cases without an image end with the
        // STOP_REPORTS line alone.
        if (hash.isEmpty()) return;
        say(QString("STATE %1").arg(int(context->imageDataStorage->state(hash))));
        say(QString("CANCELLED_REPORTS %1").arg(cancelledReports.load()));
    }

    void build() override
    {
        // The real build comes first, so the exceptions below are thrown with the interface fully
        // made and the box timer running.
        UIBuilder::build();
        answerBoxes();
        say(QString("GPU_AVAILABLE %1").arg(gpuAvailable()));
        say(QString("WORKERS_RUNNING %1")
                .arg(context->imageProcessor->thread()->isRunning() && context->imageLoader->thread()->isRunning()));
        const QString name = caseName();
        if (name == "throw-runtime-error") throw std::runtime_error("Build failed: runtime error");
        if (name == "throw-status") throw UIStatus("Error", "Build failed: status", 0);
        if (name == "throw-c-string") throw "Build failed: C string";
        if (name == "throw-int") throw 42;
        // The close is left to a timer so that build() can return and the program runs for a while
        // before it ends.
        if (name == "idle") QTimer::singleShot(300, mainWindow(), &QWidget::close);
        if (name == "road" || name == "close-while-estimating") processOneImage(name == "road");
    }

private:
    // The finished and message boxes are modal: each is told and closed.
    void answerBoxes()
    {
        // A modal box runs its own event loop, in which this timer still fires; that is how a box
        // can be closed while the code that opened it waits. Each tick answers at most one box,
        // the active one, and a box beneath it waits for a later tick.
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<ProcessingFinishedDialog*>(modal)) {
                say("FINISHED_BOX");
                box->reject();
            } else if (auto* box = qobject_cast<InfoDialog*>(modal)) {
                QStringList texts;
                for (const QLabel* label : box->findChildren<QLabel*>())
                    if (!label->text().isEmpty()) texts << label->text();
                say("INFO_BOX " + texts.join(" | "));
                box->reject();
            }
        });
        timer->start(50);
    }

    // Adds the image in batch mode (a new image is ticked) and presses PROCESS
    // when its thumbnail is there; the road closes after the run, the other case as
    // soon as the task has started.
    void processOneImage(bool closeWhenFinished)
    {
        UIContext& c = *context;
        c.outputSettings->setDestinationFolder(qEnvironmentVariable("VELK_PROGRAM_DESTINATION"));
        // The loader's stop report at close ends a loading run as well.
        QObject::connect(c.threadStatusHandler.get(), &ThreadStatusHandler::loadingTasksFinished, this, [this] {
            // Without this guard the report at close would press PROCESS a second time.
            if (pressed) return;
            pressed = true;
            UIContext& c = *context;
            const QImage thumbnail = c.imageDataStorage->thumbnail(hash);
            say(QString("THUMBNAIL %1x%2").arg(thumbnail.width()).arg(thumbnail.height()));
            // The stored parameters, as the settings panel applies them.
            c.processingSettingsModel->applyProcessingSettingsToItem(hash, c.settingsManager->loadProcessingSettings());
            say("PROCESS pressed");
            c.processingController->process();
        });
        QObject::connect(
            c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, this,
            [this, closeWhenFinished] {
                // A further report must not start a second timer; it is still counted by the
                // connection below, and the count is read 300 ms after the first report.
                if (!closeWhenFinished || closeScheduled) return;
                closeScheduled = true;
                // Late enough for a second report to show.
                QTimer::singleShot(300, this, [this] {
                    say(QString("FINISHED_BEFORE_CLOSE %1").arg(finishedReports));
                    say(QString("STATUS_BEFORE_CLOSE %1").arg(context->threadStatusHandler->lastProcessingStatus()));
                    mainWindow()->close();
                });
            });
        QObject::connect(c.threadStatusHandler.get(), &ThreadStatusHandler::processingOfTasksFinished, this,
                         [this] { ++finishedReports; });
        // Waits for the start of processing, so that the close arrives while the image is being
        // worked on and not while it is still loading.
        if (!closeWhenFinished)
            QObject::connect(c.imageProcessor.get(), &ImageProcessor::oneImageProcessingStarted, this,
                             [this] { QTimer::singleShot(300, mainWindow(), &QWidget::close); });
        const QString image = qEnvironmentVariable("VELK_PROGRAM_IMAGE");
        // Comes after the connections above, so that no report of this run can be missed.
        c.loadingController->addImagesToLoad({image}, false);
        // value(0) gives an empty string if no image was accepted, and the destructor then leaves
        // out the STATE line.
        hash = c.imageDataStorage->hashes().value(0);
    }

    QString hash;
    int finishedReports = 0;
    bool pressed = false;
    bool closeScheduled = false;
    // Atomic because the workers' threads count up while the GUI thread reads them in the
    // destructor.
    std::atomic<int> loaderStops{0};
    std::atomic<int> processorStops{0};
    std::atomic<int> cancelledReports{0};
};

}  // namespace

int runProgramCase(int& argc, char** argv)
{
    // Set before the run, so that messages raised during start-up are printed as well.
    setUserMessageSink([](const QString& text, MessageOwner owner) {
        say(QString("MESSAGE %1 %2").arg(owner == MessageOwner::None ? "none" : "active").arg(text));
    });
    if (qEnvironmentVariableIsSet("VELK_PROGRAM_STORE_MOTION")) {
        // Saved before the program starts; processOneImage() later loads these parameters back and
        // applies them to its image.
        UIParameters stored;
        stored.algorithm = MotionCorrection;
        stored.psfSize = 2;
        SettingsManager().saveProcessingSettings(stored);
    }
    // The participation question of a fresh profile would wait for an answer.
    openSettingsStore()->setValue("ParticipateDialog/shouldBeShown", false);
    // Makes the fake plugin's estimation last until it is cancelled, so that a close can be timed
    // to fall within it.
    if (qEnvironmentVariableIsSet("VELK_PROGRAM_FAKE_WAITS"))
        fakePluginState("FakeWorkflowWrapper").estimationWaitsForCancel = true;
    const int result = runProgram<CaseBuilder>(argc, argv);
    say(QString("EXIT %1").arg(result));
    return result;
}

/*
 * Drives a ProcessingSettingsModel through its setters, loads and saves, and checks three places
 * where a value can land: the record of the current image, the entry kept for each hash, and the
 * saved store with its process-wide defaults. In single-image mode edits go to the current record;
 * in batch mode they go to the entries selected in a table view. The cases sit in a table of
 * lambdas, each run on a Panel of its own. A separate test calls the model from a second thread
 * through a blocking connection.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTableView>
#include <QThread>
#include <functional>
#include <memory>

#include "core/ImageModel.h"
#include "core/ProcessingSettings.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "core/SharpnessSlider.h"
#include "pipeline/BatchModel.h"
#include "pipeline/ProcessingSettingsModel.h"
#include "pipeline/SelectionHandler.h"

namespace {

// The store keys that a save of the processing settings covers. The cases loop over them to check
// that each one is written, or that none of them changes.
const char* const processingKeys[] = {"UIParameters/algorithm",          "UIParameters/chromaticAberrationsIsChecked",
                                      "UIParameters/deconvolutionType",  "UIParameters/denoisingIntensity",
                                      "UIParameters/denoisingIsChecked", "UIParameters/psfSize",
                                      "UIParameters/sharpness"};

// Three images, a batch table over them and the model between the panel and
// the stores; single-image mode until a case leaves it.
struct Panel {
    // The store and the default parameters outlive a Panel, so both are reset here, before the
    // images are added, and again in the destructor. Otherwise a case that saves psfSize 4 would
    // change what the next one starts from.
    Panel()
    {
        openSettingsStore()->clear();
        setDefaultParameters(UIParameters());
        for (int i = 0; i < 3; ++i) hashes << storage->addImage(QString("/photos/IMG_%1.jpg").arg(i));
        view.setModel(&batch);
        selection->setSelectionModel(view.selectionModel());
        settings->setCurrentImage(hashes[0]);
    }
    ~Panel()
    {
        openSettingsStore()->clear();
        setDefaultParameters(UIParameters());
    }
    // Leaves single-image mode and adds the given positions to the view's selection. Select adds
    // to what is already selected instead of replacing it, and an empty list gives batch mode with
    // nothing selected.
    void batchMode(const QList<int>& selected)
    {
        storage->setSingleMode(false);
        for (int i : selected) view.selectionModel()->select(batch.cellIndex(i), QItemSelectionModel::Select);
    }
    // Collects the first argument of each recorded emission, oldest first, so the spied signal
    // must carry at least one argument.
    QVariantList emitted(const QSignalSpy& spy) const
    {
        QVariantList values;
        for (const QList<QVariant>& call : spy) values << call.at(0);
        return values;
    }

    // Members are built in this order and destroyed in reverse. The model takes the five shared
    // objects and so comes after them, and the spy needs a finished model. The view goes before
    // the table model it shows.
    std::shared_ptr<SettingsManager> manager = std::make_shared<SettingsManager>();
    std::shared_ptr<ProcessingSettings> settings = std::make_shared<ProcessingSettings>();
    std::shared_ptr<ImageDataStorage> storage = std::make_shared<ImageDataStorage>();
    std::shared_ptr<SelectionHandler> selection = std::make_shared<SelectionHandler>(storage);
    std::shared_ptr<ImageModel> image = std::make_shared<ImageModel>(storage);
    BatchModel batch{storage, 4};
    // A widget, so a QApplication has to exist before a Panel is built.
    QTableView view;
    QStringList hashes;
    ProcessingSettingsModel model{manager, settings, storage, selection, image};
    QSignalSpy changed{&model, &ProcessingSettingsModel::settingsChanged};
};

// One row of the table: the name labels failures, and run gets a new Panel in single-image mode
// with the first image current.
struct PanelCase {
    const char* name;
    std::function<void(Panel&)> run;
};

const PanelCase panelCases[] = {
    {"single mode: slider 50 sets the current record only, silently",
     [](Panel& p) {
         // Slider values map to sharpness along a falling line: the cases expect 0 to give -0.5,
         // 15 to give -0.95 and 50 to give -2.0, which is -0.5 - 0.03 * slider. The entry of the
         // same image keeps the default -0.95, because a single-mode edit stops at the current
         // record.
         QSignalSpy sharpness(&p.model, &ProcessingSettingsModel::sharpnessChanged);
         p.model.setSharpness(50);
         EXPECT_DOUBLE_EQ(p.settings->currentParameters().sharpness, -2.0);
         EXPECT_DOUBLE_EQ(p.settings->sharpness(p.hashes[0]), -0.95);
         EXPECT_EQ(p.changed.count(), 0);
         EXPECT_EQ(sharpness.count(), 0);
     }},
    {"batch: psfSize 3 on three selected, one already at 3",
     [](Panel& p) {
         // Entries 0 and 2 start at the default 2 and entry 1 is already at 3. The call announces
         // one change for the whole selection, not one per entry. Repeating it alters no entry, so
         // the count stays at 1, and the current record keeps its 2 throughout.
         p.settings->setPsfSize(p.hashes[1], 3);
         p.batchMode({0, 1, 2});
         p.model.setPsfSize(3);
         for (const QString& hash : p.hashes) EXPECT_EQ(p.settings->psfSize(hash), 3);
         EXPECT_EQ(p.changed.count(), 1);
         p.model.setPsfSize(3);
         EXPECT_EQ(p.changed.count(), 1);
         EXPECT_EQ(p.settings->currentParameters().psfSize, 2);
     }},
    {"batch: only the selected entries change",
     [](Panel& p) {
         // Three setters each alter the one selected entry, which makes three signals. The text
         // "40" takes the same route as slider value 40, and entry 0 stays at its default.
         p.batchMode({2});
         p.model.setDenoisingState(true);
         p.model.setSharpness(QString("40"));
         p.model.setAlgorithm(1);
         EXPECT_TRUE(p.settings->denoisingState(p.hashes[2]));
         EXPECT_DOUBLE_EQ(p.settings->sharpness(p.hashes[2]), sliderValueToSharpness(40));
         EXPECT_EQ(p.settings->algorithm(p.hashes[2]), MotionCorrection);
         EXPECT_FALSE(p.settings->denoisingState(p.hashes[0]));
         EXPECT_EQ(p.changed.count(), 3);
     }},
    {"batch: nothing selected changes nothing",
     [](Panel& p) {
         p.batchMode({});
         p.model.setDenoisingIntensity(70);
         EXPECT_EQ(p.changed.count(), 0);
         EXPECT_EQ(p.settings->denoisingIntensity(p.hashes[0]), 25);
     }},
    {"text that is no number counts as 0",
     [](Panel& p) {
         // The whole text has to be a number: "12x" gives 0, not 12. For the sharpness, 0 is a
         // slider value, so the stored result is -0.5 and not 0.
         p.model.setSharpness(QString("abc"));
         EXPECT_DOUBLE_EQ(p.settings->currentParameters().sharpness, -0.5);
         p.model.setDenoisingIntensity(QString("12x"));
         EXPECT_EQ(p.settings->currentParameters().denoisingIntensity, 0);
         p.model.setDenoisingIntensity(QString("33"));
         EXPECT_EQ(p.settings->currentParameters().denoisingIntensity, 33);
     }},
    {"slider 33 comes back as 33 on load",
     [](Panel& p) {
         QSignalSpy sharpness(&p.model, &ProcessingSettingsModel::sharpnessChanged);
         // The setter changes only the current record, while the entry still holds -0.95, which
         // would load as 15. Getting 33 back therefore shows that a load in single-image mode
         // reads the current record, and that the way through a fractional sharpness returns the
         // same whole slider value.
         p.model.setSharpness(33);
         p.model.loadItemSettingsToUI(p.hashes[0]);
         EXPECT_EQ(p.emitted(sharpness), QVariantList{33});
     }},
    {"load: the seven signals, mode first; an empty hash emits nothing",
     [](Panel& p) {
         UIParameters stored;
         stored.algorithm = MotionCorrection;
         stored.deconvolutionType = DeconvolutionMethod::LucyRichardson;
         stored.psfSize = 4;
         stored.chromaticAberrations = true;
         stored.sharpness = -2.0;
         stored.denoising = true;
         stored.denoisingIntensity = 60;
         p.settings->initSettings(p.hashes[1], stored);
         p.batchMode({1});
         QStringList order;
         // Builds a slot that takes no arguments, which Qt allows for a signal that has some.
         // Without a context object the slot runs directly inside the emission, so the list shows
         // the true order of the signals.
         const auto record = [&](const char* name) { return [&order, name] { order << name; }; };
         QObject::connect(&p.model, &ProcessingSettingsModel::algorithmChanged, record("algorithm"));
         QObject::connect(&p.model, &ProcessingSettingsModel::deconvolutionTypeChanged, record("method"));
         QObject::connect(&p.model, &ProcessingSettingsModel::psfSizeChanged, record("psf"));
         QObject::connect(&p.model, &ProcessingSettingsModel::chromaticAberrationsStateChanged, record("aberrations"));
         QObject::connect(&p.model, &ProcessingSettingsModel::sharpnessChanged, record("sharpness"));
         QObject::connect(&p.model, &ProcessingSettingsModel::denoisingStateChanged, record("denoising"));
         QObject::connect(&p.model, &ProcessingSettingsModel::denoisingIntensityChanged, record("intensity"));
         QSignalSpy psf(&p.model, &ProcessingSettingsModel::psfSizeChanged);
         QSignalSpy sharpness(&p.model, &ProcessingSettingsModel::sharpnessChanged);
         // The empty hash comes first, while the list is still empty, so a stray emission can't
         // hide among those of the real load.
         p.model.loadItemSettingsToUI(QString());
         EXPECT_TRUE(order.isEmpty());
         p.model.loadFirstSelectedItemSettingsToUI();
         EXPECT_EQ(order,
                   QStringList({"algorithm", "method", "psf", "aberrations", "sharpness", "denoising", "intensity"}));
         EXPECT_EQ(p.emitted(psf), QVariantList{4});
         // The stored sharpness -2.0 reaches the panel as slider value 50, not as the raw number.
         EXPECT_EQ(p.emitted(sharpness), QVariantList{50});
     }},
    {"defaults: the seven values and the seven keys",
     [](Panel& p) {
         UIParameters custom;
         // Moves the process-wide default away from 2, so that the final check proves the call has
         // put it back.
         custom.psfSize = 4;
         setDefaultParameters(custom);
         QVariantList values;
         const auto record = [&values](auto value) { values << QVariant(value); };
         QObject::connect(&p.model, &ProcessingSettingsModel::deconvolutionTypeChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::algorithmChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::psfSizeChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::chromaticAberrationsStateChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::sharpnessChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::denoisingStateChanged, record);
         QObject::connect(&p.model, &ProcessingSettingsModel::denoisingIntensityChanged, record);
         p.model.setDefaultUISettings();
         // Values arrive in the order of emission, not of connection. The two leading zeros are
         // the algorithm and the deconvolution type, which this list can't tell apart; the load
         // case above pins their order. The sharpness is 15 here as a slider value and -0.95 in
         // the store below.
         EXPECT_EQ(values, QVariantList({0, 0, 2, false, 15, false, 25}));
         const auto store = openSettingsStore();
         for (const char* key : processingKeys) EXPECT_TRUE(store->contains(key)) << key;
         EXPECT_EQ(store->value("UIParameters/psfSize").toInt(), 2);
         EXPECT_DOUBLE_EQ(store->value("UIParameters/sharpness").toDouble(), -0.95);
         EXPECT_EQ(defaultParameters().psfSize, 2);
     }},
    {"save: single mode saves the current record, batch the first selected entry",
     [](Panel& p) {
         // The two saves use different values, 1 from the current record and 3 from the selected
         // entry, so a save that reads the wrong source shows up. A save also replaces the
         // process-wide defaults.
         p.model.setPsfSize(1);
         p.model.saveProcessingSettingsFromUI();
         EXPECT_EQ(openSettingsStore()->value("UIParameters/psfSize").toInt(), 1);
         p.settings->setPsfSize(p.hashes[2], 3);
         p.batchMode({2});
         p.model.saveProcessingSettingsFromUI();
         EXPECT_EQ(openSettingsStore()->value("UIParameters/psfSize").toInt(), 3);
         EXPECT_EQ(defaultParameters().psfSize, 3);
     }},
    {"save: batch mode with nothing selected leaves the seven keys",
     [](Panel& p) {
         // The values differ from the defaults, for example psfSize 4 against 2 and intensity 77
         // against 25. A save that fell back to default values for want of a selection would
         // change the keys and fail the comparison.
         UIParameters saved;
         saved.psfSize = 4;
         saved.algorithm = MotionCorrection;
         saved.deconvolutionType = DeconvolutionMethod::Fast;
         saved.chromaticAberrations = true;
         saved.sharpness = -3.2;
         saved.denoising = true;
         saved.denoisingIntensity = 77;
         p.manager->saveProcessingSettings(saved);
         QVariantList before;
         for (const char* key : processingKeys) before << openSettingsStore()->value(key);
         p.batchMode({});
         p.model.saveProcessingSettingsFromUI();
         QVariantList after;
         for (const char* key : processingKeys) after << openSettingsStore()->value(key);
         EXPECT_EQ(after, before);
         EXPECT_EQ(defaultParameters().psfSize, 4);
     }},
    {"startup: saved settings reach the current image and the panel",
     [](Panel& p) {
         UIParameters saved;
         saved.psfSize = 0;
         saved.sharpness = -2.0;
         p.manager->saveProcessingSettings(saved);
         // Resets the defaults after the save, so that the 0 expected below can only come from
         // loading the store.
         setDefaultParameters(UIParameters());
         QSignalSpy sharpness(&p.model, &ProcessingSettingsModel::sharpnessChanged);
         p.model.loadProcessingSettingsToUI();
         EXPECT_EQ(p.settings->psfSize(p.storage->currentHash()), 0);
         EXPECT_EQ(defaultParameters().psfSize, 0);
         EXPECT_EQ(p.emitted(sharpness), QVariantList{50});
     }},
    {"checked state: processed becomes 2, failed stays, single mode only signals",
     [](Panel& p) {
         // Single-image mode emits its own signal and leaves the state alone. In batch mode both
         // Processed and NotSelected turn into ToBeProcessed, while LoadingFailed is kept, and the
         // single-mode signal stays at its one emission.
         QSignalSpy single(&p.model, &ProcessingSettingsModel::settingsChangedInSingleMode);
         p.storage->setState(p.hashes[0], Processed);
         p.model.setCheckedStateToSelectedImages();
         EXPECT_EQ(single.count(), 1);
         EXPECT_EQ(p.storage->state(p.hashes[0]), Processed);
         p.storage->setState(p.hashes[1], LoadingFailed);
         p.storage->setState(p.hashes[2], NotSelected);
         p.batchMode({0, 1, 2});
         p.model.setCheckedStateToSelectedImages();
         EXPECT_EQ(p.storage->state(p.hashes[0]), ToBeProcessed);
         EXPECT_EQ(p.storage->state(p.hashes[1]), LoadingFailed);
         EXPECT_EQ(p.storage->state(p.hashes[2]), ToBeProcessed);
         EXPECT_EQ(single.count(), 1);
     }},
    {"selection rectangle: the view's for a preview, none for a full run",
     [](Panel& p) {
         QSignalSpy preview(p.image.get(), &ImageModel::previewChanged);
         p.image->setOriginalImage(QImage(400, 300, QImage::Format_RGB32));
         p.image->setSelectionRectangle(QRect(10, 20, 100, 50));
         // Drops the emissions caused by setting up the image and the rectangle, so the counts
         // below belong to the model's calls alone.
         preview.clear();
         p.model.setSelectionRectangle();
         EXPECT_EQ(p.settings->currentParameters().selectionRectangle, QRect(10, 20, 100, 50));
         p.model.setSelectionRectangle(false);
         EXPECT_TRUE(p.settings->currentParameters().selectionRectangle.isNull());
         // Guards the access to the second emission. A failed ASSERT leaves only this lambda, and
         // the remaining cases still run.
         ASSERT_EQ(preview.count(), 2);
         EXPECT_EQ(preview.at(1).at(0).toBool(), false);
         p.storage->setSingleMode(false);  // no current image
         // Without a current image the rectangle stays null even when a preview is asked for, yet
         // the preview signal is still emitted, which makes the third.
         p.model.setSelectionRectangle(true);
         EXPECT_TRUE(p.settings->currentParameters().selectionRectangle.isNull());
         EXPECT_EQ(preview.count(), 3);
     }},
    {"after a single save the entry gets the seven fields, keeps spot and rectangle",
     [](Panel& p) {
         UIParameters stored;
         stored.smartSpot = QPoint(5, 6);
         stored.selectionRectangle = QRect(1, 2, 3, 4);
         p.settings->initSettings(p.hashes[0], stored);
         // Makes the image current again after its entry has been replaced, so the current record
         // starts from the stored values before the edits.
         p.settings->setCurrentImage(p.hashes[0]);
         p.model.setPsfSize(4);
         p.model.setSharpness(50);
         p.model.setDenoisingState(true);
         // The current record gets a spot and a rectangle of its own, different from those of the
         // entry. The entry must still hold (5,6) and (1,2,3,4) afterwards, which shows that the
         // copy takes the seven processing fields and not the whole record.
         p.settings->setSmartSpot(QPoint(9, 9));
         p.settings->setSelectionRectangle(QRect(7, 7, 7, 7));
         p.model.updateBatchSettingsFromSingleMode();
         const UIParameters entry = p.settings->parameters(p.hashes[0]);
         EXPECT_EQ(entry.psfSize, 4);
         EXPECT_DOUBLE_EQ(entry.sharpness, -2.0);
         EXPECT_TRUE(entry.denoising);
         EXPECT_EQ(entry.smartSpot, QPoint(5, 6));
         EXPECT_EQ(entry.selectionRectangle, QRect(1, 2, 3, 4));
         EXPECT_EQ(p.storage->state(p.hashes[0]), Processed);
         EXPECT_EQ(p.changed.count(), 1);
     }},
    {"apply: seven fields into one entry, silently",
     [](Panel& p) {
         UIParameters given;
         given.psfSize = 1;
         // A spot in the given parameters must not travel along: the entry keeps (0,0).
         given.smartSpot = QPoint(3, 3);
         p.model.applyProcessingSettingsToItem(p.hashes[2], given);
         EXPECT_EQ(p.settings->psfSize(p.hashes[2]), 1);
         EXPECT_EQ(p.settings->parameters(p.hashes[2]).smartSpot, QPoint(0, 0));
         EXPECT_EQ(p.changed.count(), 0);
     }},
};

// Builds a new Panel for each row, so no case sees the records, states or signal counts of
// another. The trace adds the row's name to each failure.
TEST(ProcessingSettingsModelTest, PanelEdgeCases)
{
    for (const PanelCase& c : panelCases) {
        SCOPED_TRACE(c.name);
        Panel panel;
        c.run(panel);
    }
}

// Stands in for the processing worker: emits its request on its own thread.
class ParameterRequester : public QObject {
    Q_OBJECT
signals:
    // The body comes from moc, through the .moc include at the end of the file. The pointer is
    // enough to return the answer, because the receiver fills the task in place.
    void updateProcessingParameters(ProcessingTask* task);
};

TEST(ProcessingSettingsModelTest, FillsATaskFromAWorkerThreadThroughABlockingQueuedConnection)
{
    Panel panel;
    UIParameters stored;
    stored.psfSize = 4;
    stored.smartSpot = QPoint(12, 34);
    stored.sharpness = -1.7;
    panel.settings->initSettings(panel.hashes[1], stored);

    ParameterRequester requester;
    // The slot runs on the thread of the model, and the emitting thread sleeps until it returns,
    // so the task is filled when emit comes back. This needs an emitter on another thread;
    // emitting from the model's own thread would deadlock.
    QObject::connect(&requester, &ParameterRequester::updateProcessingParameters, &panel.model,
                     &ProcessingSettingsModel::getProcessingParameters, Qt::BlockingQueuedConnection);
    ProcessingTask known, unknown;
    known.hash = panel.hashes[1];
    // The 0 marks a field nobody has written. The known task must end with the 4 of its entry, and
    // the task with an unknown hash must end with the default value, not with the 0.
    known.parameters.psfSize = 0;
    unknown.hash = "not-in-the-list";
    unknown.parameters.psfSize = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        emit requester.updateProcessingParameters(&known);
        emit requester.updateProcessingParameters(&unknown);
    }));
    // The blocked worker can go on only when this thread delivers its queued call, so the loop
    // below keeps processing events instead of simply waiting.
    worker->start();
    while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The finished flag can be set shortly before the thread has really ended. Waiting here lets
    // the QThread be destroyed and the tasks be read without a second thread around.
    worker->wait();
    EXPECT_EQ(known.parameters.psfSize, 4);
    EXPECT_EQ(known.parameters.smartSpot, QPoint(12, 34));
    EXPECT_DOUBLE_EQ(known.parameters.sharpness, -1.7);
    EXPECT_EQ(unknown.parameters.psfSize, UIParameters().psfSize);
    EXPECT_EQ(unknown.parameters.smartSpot, QPoint(0, 0));
}

}  // namespace

#include "ProcessingSettingsModelTest.moc"

#pragma once
// The program's processing back end: one image unit in, its PSF kernels
// found (memory cache, kernel file) or estimated and stored, the unit
// deconvolved by a compute plug-in's workflow, the corrected unit out.
// Progress and GPU warnings from the plug-in come out as signals.
//
// process() runs on the processing thread, which owns the plug-in manager,
// the kernel cache and the kernel store (no lock); its signals are emitted
// from that thread. cancel() and clearCancel() may be called from any thread:
// the transmitter's cancel flag is the only state shared between threads.

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "backend/IProcessingBackend.h"
#include "backend/ProcessingImage.h"
#include "backend/PsfKernelHelper.h"
#include "backend/Transmitter.h"
#include "core/UIParameters.h"
#include "interface/CalculationParameters.h"
#include "interface/ImageGrid.h"

class PluginManager;

class BackendAdapter : public QObject, public IProcessingBackend {
    Q_OBJECT
public:
    // Whether a whole-image correction writes its statistics file and hands
    // it to the upload. The filter plug-in's build shares none, so it does not
    // time the correction either.
    enum class Statistics { Shared, None };

    // Loads no plug-in: that waits for the first process() call.
    explicit BackendAdapter(QObject* parent = nullptr);
    explicit BackendAdapter(Statistics statistics, QObject* parent = nullptr);
    ~BackendAdapter() override;
    BackendAdapter(const BackendAdapter&) = delete;
    BackendAdapter& operator=(const BackendAdapter&) = delete;

    // Throws the Status or UIStatus of whatever failed (see the README);
    // nothing is caught here.
    ProcessingImage process(const ProcessingImage& image, UIParameters parameters, const QString& imageHash,
                            const QString& projectName, bool pasteSelection) override;
    // A request that arrives after a call's last status check stays pending
    // and cancels the next call, unless clearCancel() runs in between.
    void cancel() override;
    void clearCancel() override;

    // Whether the NVIDIA driver can be loaded; touches no instance.
    static bool isGpuAvailable();

    // The workflow record for these settings and this image size. A lens
    // request at blur-size level 0 becomes a motion request with 8
    // iterations, in `parameters` too. Throws UIStatus "Unsupported blur size
    // level %1" for a level outside 0-4 (lens: 1-4 after that change).
    static CalculationParameters<float> buildCalculationParameters(UIParameters& parameters, int width, int height);
    // The motion PSF side for the image size and a level 0-4 (else UIStatus).
    static int motionPsfSize(int width, int height, int level);

public slots:
    void resetProgressValue() override;

signals:
    void progressChanged(int value, QString message);
    void gpuWarning(GpuWarning::GpuWarning warning);

private:
    void createPluginManager();
    template <typename P>
    ProcessingImage processImage(const ProcessingImage& image, UIParameters& parameters, const QString& imageHash,
                                 const QString& projectName, bool pasteSelection);
    // Throws the status (logged) when it is an error, the cancellation status
    // when it or the cancel flag says cancelled; the flag is cleared then.
    void checkStatus(const Status& status);

    const Statistics statistics;
    bool pluginsLoaded = false;
    KernelList<float> kernels;
    std::unique_ptr<PluginManager> pluginManager;
    std::unique_ptr<Transmitter> transmitter;
    std::unique_ptr<IPsfKernelHelper> kernelHelper;
    std::vector<std::string> pluginFolders;
};

#pragma once
// The user's persistent choices between runs: the PSF-sharing and GPU
// switches, the last saved processing parameters and the main window's
// geometry, in Qt's native store of the current user (an INI file under the
// XDG config folder here) as organisation "Deblur", application "Velkaro+".
// GUI thread only.

#include <QByteArray>
#include <QObject>
#include <memory>

#include "core/UIParameters.h"

class QSettings;

class SettingsManager : public QObject {
    Q_OBJECT
public:
    explicit SettingsManager(QObject* parent = nullptr);
    ~SettingsManager() override;

    // Into and out of the process-wide switches; GPU use defaults to on,
    // PSF sharing to off. GPU use is stored only while a GPU is available.
    void loadGlobalSettings();
    void saveGlobalSettings();
    // Both also make the record the process-wide default of new images.
    // Values are stored as they are; the settings panel maps them.
    UIParameters loadProcessingSettings();
    void saveProcessingSettings(const UIParameters& parameters);
    // Empty when none was stored.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

private:
    std::unique_ptr<QSettings> settings;
};

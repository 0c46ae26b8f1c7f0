#pragma once
// Shared by the kernel store, statistics and upload tests: every run works in
// a fresh temporary home (HOME and XDG_* inside it, APPDATA unset), with a
// QCoreApplication for the uploads' event loops, and the settings the uploads
// read.

#include <QByteArray>
#include <QString>
#include <string>

#include "core/UIParameters.h"

namespace storetest {

// The settings of one correction: mode, blur-size level, aberration flag.
inline UIParameters parameters(ProcessingMode mode, int level, bool aberrations = false)
{
    UIParameters p;
    p.algorithm = mode;
    p.psfSize = level;
    p.chromaticAberrations = aberrations;
    return p;
}

// The fresh folder of this run.
const std::string& root();
QString logPath();

// The text Log.txt gained since the mark was made.
class LogMark {
public:
    LogMark();
    QString newText() const;

private:
    qint64 start;
};

// Upload settings as a user who agreed to take part would have them, the
// secret in a private file. The endpoint "http://localhost" reaches the test
// proxy (installed as the application's proxy), so no name is looked up.
struct UploadConfig {
    QString endpoint = "http://localhost";
    QString bucket = "velk-psf";
    QString accessKeyId = "AKIAVELKAROTEST00042";
    QByteArray secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYVELKAROKEY";
    int timeoutMs = 4000;
    bool consent = true;
    bool sharing = true;

    // Writes every value into the settings store and the secret file.
    void apply() const;
};

// Removes every upload value from the settings store.
void clearUploadSettings();
QString secretFilePath();

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

}  // namespace storetest

/*
 * Prepares the process for the store tests and cleans up after them. A global test environment
 * makes a temporary home, fixes the environment variables and locale, and provides a Qt
 * application before the first test runs. The folder's path sits in one static string that the
 * path helpers build on, so they give useful paths only after that setup.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "backend/CloudUploader.h"
#include "core/SettingsStore.h"
#include "core/UILog.h"
#include "core/UIParameters.h"
#include "support/FreshHome.h"

namespace storetest {

namespace fs = std::filesystem;

namespace {

// A function-local static is built on first use, so it is ready whatever order the static
// initialisers run in.
std::string& rootSlot()
{
    static std::string path;
    return path;
}

class FreshHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string pattern = makeFreshHome("velk-store");
        ASSERT_FALSE(pattern.empty());
        rootSlot() = pattern;
        fs::create_directories(fs::path(pattern) / "tmp");
        setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
        for (const char* name :
             {UploadSettings::kSecretKeyVariable, "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy"})
            unsetenv(name);
        setenv("LC_ALL", "C", 1);
        std::setlocale(LC_ALL, "C");
        // An application that already exists is reused. Then app stays null and the reset in
        // TearDown does nothing.
        if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
        // The user-interface sink is made once per process: make it in the fresh home.
        UILog(UILog::Information) << "store tests start";
    }
    void TearDown() override
    {
        app.reset();
        std::error_code ignored;
        // The error_code overload reports failure without throwing, so a leftover file can't break
        // the teardown.
        fs::remove_all(rootSlot(), ignored);
    }

private:
    // QCoreApplication keeps references to argc and argv, so they must outlive it. Being declared
    // before app, they are destroyed after it.
    int argc = 1;
    char name[16] = "test_backend";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

// The framework takes ownership of the environment and deletes it.
const auto* freshHome = ::testing::AddGlobalTestEnvironment(new FreshHome);

}  // namespace

const std::string& root()
{
    return rootSlot();
}

QString logPath()
{
    return QString::fromStdString(root()) + "/xdg-data/Velkaro+/Logs/Log.txt";
}

// A log that doesn't exist yet has size 0, so the mark then covers the whole file.
LogMark::LogMark() : start(QFile(logPath()).size()) {}

QString LogMark::newText() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    file.seek(start);
    return QString::fromUtf8(file.readAll());
}

QString secretFilePath()
{
    return QString::fromStdString(root()) + "/home/opticount.secret";
}

void UploadConfig::apply() const
{
    const auto s = openSettingsStore();
    s->setValue(UploadSettings::kEndpointKey, endpoint);
    s->setValue(UploadSettings::kBucketKey, bucket);
    s->setValue(UploadSettings::kAccessKeyIdKey, accessKeyId);
    s->setValue(UploadSettings::kSecretKeyFileKey, secretFilePath());
    s->setValue(UploadSettings::kTimeoutKey, timeoutMs);
    s->setValue(UploadSettings::kConsentKey, !consent);
    // Flushes the values to storage, so that another settings object can read them.
    s->sync();
    writeAll(secretFilePath(), secret + "\n");
    QFile::setPermissions(secretFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    setPsfSharingEnabled(sharing);
}

void clearUploadSettings()
{
    const auto s = openSettingsStore();
    for (const char* key :
         {UploadSettings::kEndpointKey, UploadSettings::kBucketKey, UploadSettings::kAccessKeyIdKey,
          UploadSettings::kSecretKeyFileKey, UploadSettings::kTimeoutKey, UploadSettings::kConsentKey})
        s->remove(key);
    s->sync();
    QFile::remove(secretFilePath());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion returns from this function only; the caller carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

}  // namespace storetest

/*
 * Sets up the process-wide environment of the batch tests and sorts Qt's log output. While the
 * tests run, a message handler collects model tester complaints in a list that
 * takeModelTesterFailures() empties, and passes all other messages to the handler installed
 * before.
 */
#include "BatchEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <filesystem>
#include <memory>

#include "support/FreshHomeApplication.h"

namespace batchtest {

namespace {

QStringList& failures()
{
    // A function-local static is created on first use, independent of the initialization order of
    // other files.
    static QStringList list;
    return list;
}

QtMessageHandler previousHandler = nullptr;

void recordModelTester(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest") {
        // Debug messages of this category are dropped, not recorded and not forwarded.
        if (type != QtDebugMsg) failures().append(message);
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

// The model tester's complaints are recorded for the tests to read.
class BatchHome : public FreshHomeWithApplication<QApplication> {
public:
    BatchHome() : FreshHomeWithApplication("velk-batch", "test_pipeline_batch", root) {}
    void SetUp() override
    {
        FreshHomeWithApplication::SetUp();
        previousHandler = qInstallMessageHandler(recordModelTester);
    }
    void TearDown() override
    {
        // The previous handler is restored before the base class tears down.
        qInstallMessageHandler(previousHandler);
        FreshHomeWithApplication::TearDown();
    }

private:
    std::string root;
};

// Runs during static initialization, so the environment is registered before the tests start;
// googletest takes ownership of it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new BatchHome);

}  // namespace

void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/painted";
    QDir().mkpath(folder);
    picture.save(folder + "/" + name + ".png");
}

QStringList takeModelTesterFailures()
{
    // The swap hands over the list and leaves an empty one behind, so each complaint is reported
    // once.
    QStringList taken;
    taken.swap(failures());
    return taken;
}

}  // namespace batchtest

#include "BatchEnvironment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <filesystem>
#include <memory>

#include "support/FreshHome.h"

namespace batchtest {

namespace {

QStringList& failures()
{
    static QStringList list;
    return list;
}

QtMessageHandler previousHandler = nullptr;

void recordModelTester(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "qt.modeltest") {
        if (type != QtDebugMsg) failures().append(message);
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}

class FreshHomeWithApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        root = makeFreshHome("velk-batch");
        ASSERT_FALSE(root.empty());
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_pipeline_batch";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
        previousHandler = qInstallMessageHandler(recordModelTester);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler);
        application.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

private:
    std::string root;
    std::unique_ptr<QApplication> application;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new FreshHomeWithApplication);

}  // namespace

void savePicture(const QImage& picture, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/painted";
    QDir().mkpath(folder);
    picture.save(folder + "/" + name + ".png");
}

QStringList takeModelTesterFailures()
{
    QStringList taken;
    taken.swap(failures());
    return taken;
}

}  // namespace batchtest

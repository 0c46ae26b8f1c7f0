/*
 * Holds main() and the helpers of the user-interface tests. main() registers one environment,
 * which sets up the application and the URL recorder ahead of the tests and takes the handlers
 * down after them. The home path and the recorded URLs live in function-local statics that the
 * environment and the public functions share. whenModal() works through timers, so it can act
 * while a dialog's exec() blocks the test.
 */
#include "UiHarness.h"
#include "support/Locations.h"
#include "support/Screenshot.h"

#include <stdlib.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/Application.h"
#include "support/ChildRun.h"
#include "support/FreshHomeApplication.h"

namespace uitest {

namespace fs = std::filesystem;

namespace {

constexpr const char* childVariable = "VELK_UI_TEST_CHILD";

// Created on first use, so the environment's constructor can be given this string whenever it
// runs.
std::string& rootSlot()
{
    static std::string path;
    return path;
}

std::vector<QUrl>& urls()
{
    static std::vector<QUrl> opened;
    return opened;
}

}  // namespace

// Receives the URLs in place of the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls().push_back(url); }
};

namespace {

UrlRecorder& recorder()
{
    static UrlRecorder instance;
    return instance;
}

// URLs go to the recorder in place of the desktop.
class HarnessEnvironment : public FreshHomeWithApplication<Application> {
public:
    HarnessEnvironment() : FreshHomeWithApplication("velk-ui", "test_ui", rootSlot()) {}
    void SetUp() override
    {
        FreshHomeWithApplication::SetUp();
        for (const char* scheme : {"file", "mailto", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &recorder(), "open");
    }
    void TearDown() override
    {
        // The handlers go before the base class takes the application down, the reverse of
        // SetUp().
        for (const char* scheme : {"file", "mailto", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
        FreshHomeWithApplication::TearDown();
    }

protected:
    std::string makeHome(bool& owner) override { return childrun::homeForRun(childVariable, "velk-ui", owner); }
};

HarnessEnvironment* harness()
{
    // Not deleted here: main() passes it to AddGlobalTestEnvironment(), and GoogleTest then owns
    // it.
    static HarnessEnvironment* const environment = new HarnessEnvironment;
    return environment;
}

// Each try is a single-shot timer that arms the next, so it advances only while an event loop
// runs, the nested loop of a dialog included.
void pollForModal(std::shared_ptr<std::function<void(QWidget*)>> answer, int triesLeft)
{
    // Starting from 2000, the tries down to 1001 fire without delay and the rest wait 10 ms each.
    QTimer::singleShot(triesLeft > 1000 ? 0 : 10, [answer, triesLeft] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            (*answer)(modal);
            // No further timer is armed, so the answer is called once at most.
            return;
        }
        if (triesLeft <= 0) {
            ADD_FAILURE() << "no modal widget came up";
            return;
        }
        pollForModal(answer, triesLeft - 1);
    });
}

}  // namespace

Application& application()
{
    return harness()->app();
}

const std::string& root()
{
    return rootSlot();
}

const std::vector<QUrl>& openedUrls()
{
    return urls();
}

void clearOpenedUrls()
{
    urls().clear();
}

void whenModal(std::function<void(QWidget*)> answer)
{
    // The first tries come without delay; then every 10 ms for ten seconds.
    pollForModal(std::make_shared<std::function<void(QWidget*)>>(std::move(answer)), 2000);
}

::testing::AssertionResult screenshot(QWidget* widget, const QString& name)
{
    return screenshots::write(widget, name);
}

bool isChild()
{
    return std::getenv(childVariable) != nullptr;
}

ChildRun runChild(const QString& test, const std::map<QString, QString>& variables)
{
    return childrun::runChild(childVariable, root(), test, variables);
}

}  // namespace uitest

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(uitest::harness());
    return RUN_ALL_TESTS();
}

#include "UiHarness.moc"

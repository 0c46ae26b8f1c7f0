/*
 * Builds the tools menu with createMenu(), fires its actions and reads back the GPU switch, the
 * settings store, the recorded URLs and the updater threads. The switches outlive a single test,
 * so the fixture seeds the stored GPU choice before a case and restores them after it. Actions are
 * mostly found by the command number in their data, because the text of the GPU entry changes when
 * it is triggered. The update case puts a shell script in the updater's place through an
 * environment variable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "core/Paths.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"
#include "support/UiHarness.h"
#include "ui/ToolsMenu.h"

namespace {

namespace fs = std::filesystem;

const char* const useGpuKey = "GPU/useGPU";

QStringList texts(const QMenu* menu)
{
    QStringList list;
    for (const QAction* action : menu->actions()) list << action->text();
    return list;
}

QAction* actionFor(const QMenu* menu, int command)
{
    for (QAction* action : menu->actions())
        if (action->data().toInt() == command) return action;
    return nullptr;
}

// Every case starts with the user's choice "use the GPU" loaded from the
// store, as a start of the program has it, and leaves the switches as found.
class ToolsMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto store = openSettingsStore();
        store->setValue(useGpuKey, true);
        store->sync();
        SettingsManager().loadGlobalSettings();
    }
    void TearDown() override
    {
        // Without this the false that the GPU toggle case saves would stay in the store for
        // whatever loads it next.
        openSettingsStore()->remove(useGpuKey);
        ::setGpuAvailable(available);
        setGpuEnabled(enabled);
        setPsfSharingEnabled(sharing);
    }
    // These initialisers run when the fixture is constructed, before SetUp() loads the seeded
    // choice, so they hold the values TearDown() must put back.
    bool available = gpuAvailable();
    bool enabled = isGpuEnabled();
    bool sharing = isPsfSharingEnabled();
};

TEST_F(ToolsMenuTest, WithoutGpuTheSwitchIsOffForTheRunOnly)
{
    ASSERT_TRUE(isGpuEnabled());
    BaseToolsMenu::setGpuAvailable(false);
    EXPECT_FALSE(gpuAvailable());
    ToolsMenu tools;
    // Connected before createMenu(), because building the menu is what emits the signal; a later
    // spy would count 0 instead of 1.
    QSignalSpy told(&tools, &BaseToolsMenu::gpuStateChanged);
    QMenu* menu = tools.createMenu();

    EXPECT_EQ(texts(menu), QStringList({"Participate in Opticount", "Update", "Handbook", "About"}));
    QList<int> data;
    for (const QAction* action : menu->actions()) data << action->data().toInt();
    EXPECT_EQ(data, QList<int>({4, 2, 3, 5}));
    EXPECT_EQ(menu->title(), "MENU");
    EXPECT_EQ(menu->styleSheet(),
              "QMenu {background-color: #3c3c3c; margin: 2px;}"
              "QMenu::item {background-color: #3c3c3c; color: #f0f0f0; }");
    EXPECT_FALSE(isGpuEnabled());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toBool(), false);

    // The close sequence saves the switches: the user's choice survives.
    SettingsManager().saveGlobalSettings();
    // The live switch is false at this point, so a plain save of it would have stored false; the
    // true written by SetUp() must still be there.
    EXPECT_EQ(openSettingsStore()->value(useGpuKey).toBool(), true);
    BaseToolsMenu::setGpuAvailable(true);
    SettingsManager().loadGlobalSettings();
    EXPECT_TRUE(isGpuEnabled());
}

TEST_F(ToolsMenuTest, GpuEntryTogglesTheSwitchAndItsText)
{
    BaseToolsMenu::setGpuAvailable(true);
    ToolsMenu tools;
    QSignalSpy told(&tools, &BaseToolsMenu::gpuStateChanged);
    QMenu* menu = tools.createMenu();
    EXPECT_EQ(texts(menu), QStringList({"Participate in Opticount", "Do not use GPU", "Update", "Handbook", "About"}));
    ASSERT_EQ(told.count(), 1);
    EXPECT_TRUE(told.at(0).at(0).toBool());

    QAction* gpu = actionFor(menu, BaseToolsMenu::UseGpu);
    ASSERT_TRUE(gpu);
    // No event loop runs between the trigger and the checks, so switch, text and signal must all
    // have changed by the time trigger() returns.
    gpu->trigger();
    EXPECT_FALSE(isGpuEnabled());
    EXPECT_EQ(gpu->text(), "Use GPU");
    ASSERT_EQ(told.count(), 2);
    EXPECT_FALSE(told.at(1).at(0).toBool());

    gpu->trigger();
    EXPECT_TRUE(isGpuEnabled());
    EXPECT_EQ(gpu->text(), "Do not use GPU");
    EXPECT_TRUE(told.at(2).at(0).toBool());

    // With a GPU the choice is the user's and is stored.
    gpu->trigger();
    SettingsManager().saveGlobalSettings();
    EXPECT_EQ(openSettingsStore()->value(useGpuKey).toBool(), false);
}

TEST_F(ToolsMenuTest, HandbookOpensTheManualAsALocalFile)
{
    ToolsMenu tools;
    QMenu* menu = tools.createMenu();
    uitest::clearOpenedUrls();
    actionFor(menu, BaseToolsMenu::Handbook)->trigger();
    ASSERT_EQ(uitest::openedUrls().size(), 1u);
    const QUrl url = uitest::openedUrls().front();
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), manualPath());
    EXPECT_TRUE(url.toLocalFile().endsWith("/Manual_velkaroplus_EN.pdf"));
}

TEST_F(ToolsMenuTest, ParticipateAndAboutRunTheirDialogsModally)
{
    struct Case {
        int command;
        const char* dialog;
    };
    for (const Case& c :
         {Case{BaseToolsMenu::Participate, "ParticipateDialog"}, Case{BaseToolsMenu::About, "AboutDialog"}}) {
        SCOPED_TRACE(c.dialog);
        ToolsMenu tools;
        QMenu* menu = tools.createMenu();
        QString seen;
        bool withoutParent = false;
        // Armed before the trigger, which does not return until the dialog's modal run ends. The
        // callback reads the dialog while it still exists and then closes it, and that lets
        // trigger() return.
        uitest::whenModal([&](QWidget* modal) {
            seen = modal->objectName();
            withoutParent = modal->parentWidget() == nullptr;
            modal->close();
        });
        actionFor(menu, c.command)->trigger();
        EXPECT_EQ(seen, c.dialog);
        EXPECT_TRUE(withoutParent);
        // Destroyed after the run.
        QApplication::processEvents();
        // A leftover dialog could hang below the application object or, having no parent, be a
        // top-level widget, so both places are searched.
        EXPECT_EQ(qApp->findChild<QDialog*>(c.dialog), nullptr);
        for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_NE(widget->objectName(), c.dialog);
    }
}

TEST_F(ToolsMenuTest, UnknownDataIsIgnored)
{
    ToolsMenu tools;
    QMenu* menu = tools.createMenu();
    QAction stray("stray");
    stray.setData(42);
    uitest::clearOpenedUrls();
    const bool gpu = isGpuEnabled();
    tools.menuHandler(&stray);
    tools.menuHandler(nullptr);
    EXPECT_TRUE(uitest::openedUrls().empty());
    EXPECT_EQ(isGpuEnabled(), gpu);
    EXPECT_EQ(tools.updateThread(), nullptr);
    EXPECT_EQ(tools.createMenu(), menu);
}

// Sets a variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        // The old value is copied before setenv(), which may invalidate the pointer that getenv()
        // returned.
        if (const char* old = getenv(name)) previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (previous.empty())
            unsetenv(name);
        else
            setenv(name, previous.c_str(), 1);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name;
    // Empty stands for "was not set" and makes the destructor unset the variable; one that was set
    // to an empty string is treated alike.
    std::string previous;
};

// A file that does not exist yet counts as 0 lines, so the update test can poll the log before the
// script has written it.
int lineCount(const fs::path& path)
{
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

TEST_F(ToolsMenuTest, UpdateTwiceStartsTwoUpdaterThreads)
{
    // An updater stand-in that logs each start, in a shared folder of its own.
    const fs::path common = fs::path(uitest::root()) / "common-update";
    const fs::path folder = common / "TVN shared" / "Velkaro+";
    fs::create_directories(folder);
    const fs::path log = common / "updater.log";
    {
        std::ofstream script(folder / "wyUpdate");
        // Each start appends one line holding its arguments, so two starts give two lines. The
        // single quotes keep the log path one word for the shell.
        script << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n";
    }
    fs::permissions(folder / "wyUpdate", fs::perms::owner_all);
    ScopedVariable variable("COMMONPROGRAMFILES", common.string());

    ToolsMenu tools;
    QMenu* menu = tools.createMenu();
    QAction* update = actionFor(menu, BaseToolsMenu::Update);
    update->trigger();
    // A QPointer turns null when its thread object is deleted, so the wait below can watch for the
    // deletion without touching freed memory.
    QPointer<QThread> first = tools.updateThread();
    update->trigger();
    QPointer<QThread> second = tools.updateThread();
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_NE(second.data(), QThread::currentThread());

    // Each run ends by itself and takes its thread with it.
    QElapsedTimer waited;
    waited.start();
    // Waits for both deletions and both log lines, while keeping this thread's events moving. The
    // ten-second limit turns a hang into failed checks below instead of a stuck run.
    while ((first || second || lineCount(log) < 2) && waited.elapsed() < 10000) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(tools.updateThread(), nullptr);
    EXPECT_EQ(lineCount(log), 2);
}

}  // namespace

// The plug-in's window in the program's font: every call makes a new
// application object, and the one of the start call, after prepare's, must
// still resolve "Clan" to the packaged family.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QToolButton>
#include <string>
#include <vector>

#include "FilterSupport.h"

namespace {

using namespace filtertest;

QWidget* shownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("MainWindow") && widget->isVisible()) return widget;
    return nullptr;
}

TEST(FilterWindowFont, LabelsAndButtonsResolveToTheProgramsFamilyAfterEarlierCalls)
{
    resetFake();
    testhost::TestHost host(rgb16());
    fillSmooth(host);
    // Prepare makes and drops an application object of its own first.
    ASSERT_EQ(call(hostSelectorPrepare, host), 0);

    std::vector<std::string> families;
    testhost::DriverScript script;
    script.clicks = {"HOOK", "CLOSE"};
    script.hook = [&families] {
        QWidget* window = shownMainWindow();
        if (!window) return;
        for (const char* name : {"labelSpeedVsQuality", "navigatorLabel"})
            if (auto* label = window->findChild<QLabel*>(name))
                families.push_back(name + std::string(" ") + QFontInfo(label->font()).family().toStdString());
        if (auto* button = window->findChild<QToolButton*>("processButton"))
            families.push_back("processButton " + QFontInfo(button->font()).family().toStdString());
    };
    testhost::installDriver(script);
    call(hostSelectorStart, host);
    EXPECT_FALSE(testhost::driverLog().stalled);
    const std::string family = VELK_CLAN_FAMILY;
    EXPECT_EQ(families, (std::vector<std::string>{"labelSpeedVsQuality " + family, "navigatorLabel " + family,
                                                  "processButton " + family}));
    call(hostSelectorFinish, host);
}

}  // namespace

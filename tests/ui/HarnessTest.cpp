/*
 * Tests the harness itself: opened links must land in a record instead of reaching the desktop,
 * and screenshot must refuse pictures with nothing to see.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QVBoxLayout>

#include "support/UiHarness.h"

namespace {

TEST(HarnessTest, EveryOpenedUrlIsRecordedNotOpened)
{
    // The record is shared by the whole process, so links left by earlier cases must go first.
    uitest::clearOpenedUrls();
    const QList<QUrl> urls = {QUrl::fromLocalFile("/tmp/project"), QUrl("mailto:someone@example.org"),
                              QUrl("http://example.org/a"), QUrl("https://example.org/b")};
    for (const QUrl& url : urls) EXPECT_TRUE(QDesktopServices::openUrl(url));
    EXPECT_EQ(uitest::openedUrls(), std::vector<QUrl>(urls.begin(), urls.end()));
    uitest::clearOpenedUrls();
}

TEST(HarnessTest, ScreenshotRefusesOneColourAndBlankLabels)
{
    QWidget flat;
    flat.setStyleSheet("background: rgb(77,77,77);");
    flat.resize(60, 40);
    EXPECT_FALSE(uitest::screenshot(&flat, "harness-flat"));

    QWidget panel;
    panel.setStyleSheet("QWidget { background: rgb(77,77,77); }");
    auto* layout = new QVBoxLayout(&panel);
    auto* shown = new QLabel("Shown", &panel);
    shown->setStyleSheet("color: rgb(240,240,240);");
    auto* hidden = new QLabel("Hidden text", &panel);
    hidden->setStyleSheet("color: rgb(77,77,77);");
    layout->addWidget(shown);
    layout->addWidget(hidden);
    panel.show();
    // The readable label gives the picture a second colour, so this refusal must come from looking
    // at the other label's own area, whose text matches its background.
    EXPECT_FALSE(uitest::screenshot(&panel, "harness-blank-label"));
    hidden->setStyleSheet("color: rgb(240,240,240);");
    EXPECT_TRUE(uitest::screenshot(&panel, "harness-labels"));
}

}  // namespace

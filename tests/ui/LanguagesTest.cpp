/*
 * Checks that dialogs and handbook speak the language of the locale. A locale is taken from the
 * environment when a process starts, so the parent case starts a child for each one; the child
 * builds the dialogs and reports texts as name=value lines, and the parent looks for the expected
 * lines in its output. A last case opens the three handbooks themselves.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include "core/Paths.h"
#include "support/Locations.h"
#include "support/UiHarness.h"
#include "ui/InfoDialog.h"
#include "ui/ProcessingFinishedDialog.h"

namespace {

// Runs in a child with the locale of its parent's choice.
TEST(LanguagesTest, DISABLED_ReportTexts)
{
    // The DISABLED_ prefix keeps gtest from running this in an ordinary pass; the parent asks for
    // it by name.
    ProcessingFinishedDialog finished(true);
    InfoDialog info;
    uitest::report("finished=" + finished.findChild<QLabel*>("infoLabel")->text());
    uitest::report("checkbox=" + info.findChild<QWidget*>("doNotShowCheckBox")->property("text").toString());
    uitest::report("manual=" + manualPath());
}

TEST(LanguagesTest, DialogsAndHandbookFollowTheLocale)
{
    const struct {
        const char* locale;
        const char* finished;
        const char* checkbox;
        const char* manual;
    } cases[] = {
        {"C", "Image processing completed. Images were saved to project folder", "Do not show this message again",
         "_EN.pdf"},
        {"de_DE.UTF-8", "Die Bildverarbeitung ist abgeschlossen. Die Bilder wurden im Projektordner gespeichert",
         "Diese Meldung nicht mehr anzeigen", "_DE.pdf"},
        {"fr_FR.UTF-8", "Traitement terminé. Les images ont été enregistrées dans le dossier du projet",
         "Ne plus afficher ce message", "_FR.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // LC_ALL outranks LANG, and LANGUAGE is emptied so that a value inherited from the shell
        // cannot pick another language.
        const uitest::ChildRun run = uitest::runChild("LanguagesTest.DISABLED_ReportTexts",
                                                      {{"LC_ALL", c.locale}, {"LANG", c.locale}, {"LANGUAGE", ""}});
        ASSERT_EQ(run.exitCode, 0);
        const QStringList lines = uitest::reported(run.output);
        EXPECT_TRUE(lines.contains(QString("finished=") + c.finished)) << lines.join("\n").toStdString();
        EXPECT_TRUE(lines.contains(QString("checkbox=") + c.checkbox)) << lines.join("\n").toStdString();
        const QStringList manual = lines.filter(QRegularExpression("^manual="));
        ASSERT_EQ(manual.size(), 1);
        // The folder depends on the installation, so just the end of the path is compared.
        EXPECT_TRUE(manual.first().endsWith(QString("Manual_velkaroplus") + c.manual)) << manual.first().toStdString();
    }
}

TEST(LanguagesTest, ThreeHandbooksArePdfsWithPages)
{
    for (const char* language : {"EN", "DE", "FR"}) {
        SCOPED_TRACE(language);
        QFile handbook(QString::fromStdString(locations::builtShared()) + "/Manual_velkaroplus_" + language + ".pdf");
        ASSERT_TRUE(handbook.open(QIODevice::ReadOnly));
        const QByteArray bytes = handbook.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // The character after Page keeps /Type /Pages, the page tree node, out of the count.
        EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
    }
}

}  // namespace

/*
 * Checks the participation dialog, the about box and the tools menu, including translated texts.
 * The participation cases follow one answer through three places: the check box, the sharing
 * switch in memory and the settings store. OK writes the answer to both switch and store, while
 * closing or Escape leaves both alone, and the upload check must agree with the result. Links are
 * checked through the harness record of opened URLs, which is cleared beforehand so that it holds
 * just what the case caused.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QWindow>

#include "backend/CloudUploader.h"
#include "core/Paths.h"
#include "core/SettingsManager.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"
#include "support/UiHarness.h"
#include "ui/AboutDialog.h"
#include "ui/ParticipateDialog.h"
#include "ui/ToolsMenu.h"

namespace {

// Absent at first, which counts as yes; OK stores false, and the question is not asked again.
const char* const shownKey = "ParticipateDialog/shouldBeShown";
// Holds the answer itself, true for a ticked box.
const char* const sharingKey = "ServerParameters/sendPSFstoServer";

QCheckBox* box(QWidget* dialog)
{
    return dialog->findChild<QCheckBox*>("participateCheckBox");
}

// A click on the indicator, where the user clicks.
void toggle(QCheckBox* box)
{
    const bool before = box->isChecked();
    // Seven pixels in from the left at half height; a click that did not register would leave the
    // state unchanged and fail the check below.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
    EXPECT_NE(box->isChecked(), before);
}

// Finds the button by object name, so it works whatever language the caption is in.
void click(QWidget* dialog, const char* button)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
}

// Each case starts from a store the dialog never saw, the sharing switch as a
// fresh start loads it, and leaves the switch as found.
class ParticipateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the settings are read from the emptied store, so the switch takes its
        // default.
        clearStore();
        SettingsManager().loadGlobalSettings();
    }
    void TearDown() override
    {
        clearStore();
        // Clearing the store does not touch the switch in memory, so it is put back on its own.
        setPsfSharingEnabled(sharing);
    }
    // Also removes the upload keys, which UploadsFollowTheAnswer writes, and syncs so that a
    // handle opened later finds them gone.
    static void clearStore()
    {
        const auto store = openSettingsStore();
        for (const char* key : {shownKey, sharingKey, UploadSettings::kEndpointKey, UploadSettings::kBucketKey,
                                UploadSettings::kAccessKeyIdKey, UploadSettings::kSecretKeyFileKey})
            store->remove(key);
        store->sync();
    }
    // Read when the fixture object is built, which is before SetUp loads anything, so it holds the
    // value the case found.
    bool sharing = isPsfSharingEnabled();
};

TEST_F(ParticipateDialogTest, FreshStoreShowsTheDialogUnticked)
{
    EXPECT_FALSE(isPsfSharingEnabled());
    EXPECT_TRUE(ParticipateDialog::shouldBeShown());
    ParticipateDialog dialog;
    EXPECT_FALSE(box(&dialog)->isChecked());

    // The box follows the switch as it is in memory.
    setPsfSharingEnabled(true);
    ParticipateDialog again;
    EXPECT_TRUE(box(&again)->isChecked());
}

TEST_F(ParticipateDialogTest, OkStoresTheAnswerAndEndsTheQuestion)
{
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        clearStore();
        // Starts from the opposite answer, so OK has a change to store: for ticked = true the
        // switch is off, the box opens unticked, toggle ticks it and true is stored.
        setPsfSharingEnabled(!ticked);
        ParticipateDialog dialog;
        uitest::whenModal([&](QWidget* modal) {
            EXPECT_EQ(box(modal)->isChecked(), !ticked);
            toggle(box(modal));
            click(modal, "okButton");
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(isPsfSharingEnabled(), ticked);
        const auto store = openSettingsStore();
        EXPECT_EQ(store->value(sharingKey), QVariant(ticked));
        EXPECT_EQ(store->value(shownKey), QVariant(false));
        EXPECT_FALSE(ParticipateDialog::shouldBeShown());
        // The next start reads the answer back.
        setPsfSharingEnabled(!ticked);
        // The switch was just set to the wrong value, so a right one can only come from the store.
        SettingsManager().loadGlobalSettings();
        EXPECT_EQ(isPsfSharingEnabled(), ticked);
    }
}

TEST_F(ParticipateDialogTest, ClosingWithoutOkStoresNothing)
{
    struct Case {
        const char* name;
        void (*close)(QWidget*);
    };
    const Case cases[] = {
        {"close button", [](QWidget* modal) { modal->close(); }},
        {"Escape", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With both starting values the toggled box differs from the switch, so an answer that
        // leaked out on closing would show.
        for (bool sharingBefore : {false, true}) {
            setPsfSharingEnabled(sharingBefore);
            ParticipateDialog dialog;
            uitest::whenModal([&](QWidget* modal) {
                toggle(box(modal));
                c.close(modal);
            });
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
            EXPECT_EQ(isPsfSharingEnabled(), sharingBefore);
            const auto store = openSettingsStore();
            EXPECT_FALSE(store->contains(sharingKey));
            EXPECT_FALSE(store->contains(shownKey));
            EXPECT_TRUE(ParticipateDialog::shouldBeShown());
        }
    }
}

TEST_F(ParticipateDialogTest, MoreInfoOpensTheHandbookAndKeepsTheDialog)
{
    ParticipateDialog dialog;
    // Shown without exec(), so the case keeps control and can click directly.
    dialog.show();
    uitest::clearOpenedUrls();
    click(&dialog, "moreInfoButton");
    // Stops here when nothing was recorded, since front() needs an element.
    ASSERT_EQ(uitest::openedUrls().size(), 1u);
    EXPECT_EQ(uitest::openedUrls().front(), QUrl::fromLocalFile(manualPath()));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(openSettingsStore()->contains(shownKey));
    EXPECT_FALSE(openSettingsStore()->contains(sharingKey));
}

TEST_F(ParticipateDialogTest, FramedTopLevelWindowWithTitleAndCloseOnly)
{
    ParticipateDialog dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(dialog.isWindow());
    // With the type bits masked out, the comparison is exact: an added hint, such as a minimise
    // button or context help, fails it.
    EXPECT_EQ(flags & ~Qt::WindowType_Mask, Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog.windowTitle(), "Opticount - Open Science Project");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.objectName(), "ParticipateDialog");
    dialog.show();
    EXPECT_TRUE(uitest::screenshot(&dialog, "ParticipateDialog"));
}

// The uploader's own check sees the answer: with every endpoint value set,
// uploads may go only after OK with the box ticked.
TEST_F(ParticipateDialogTest, UploadsFollowTheAnswer)
{
    const QString secret = QString::fromStdString(uitest::root()) + "/opticount.secret";
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("wJalrXUtnFEMI/K7MDENG/bPxRfiCYVELKAROKEY\n");
    file.close();
    ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        const auto store = openSettingsStore();
        store->setValue(UploadSettings::kEndpointKey, "http://localhost");
        store->setValue(UploadSettings::kBucketKey, "velk-psf");
        store->setValue(UploadSettings::kAccessKeyIdKey, "AKIAVELKAROTEST00042");
        store->setValue(UploadSettings::kSecretKeyFileKey, secret);
    }
    ASSERT_TRUE(UploadSettings::load().isComplete());
    // Complete settings are not enough while the question is unanswered.
    EXPECT_FALSE(UploadSettings::load().canUpload());

    // Yes comes first, so the second pass proves that a later no withdraws it; the store is not
    // cleared in between.
    for (bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        ParticipateDialog dialog;
        uitest::whenModal([&](QWidget* modal) {
            // Set directly, because the second dialog opens ticked from the first answer and a
            // toggle would depend on that.
            box(modal)->setChecked(ticked);
            click(modal, "okButton");
        });
        dialog.exec();
        EXPECT_EQ(UploadSettings::load().canUpload(), ticked);
    }
    QFile::remove(secret);
}

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::clearOpenedUrls(); }
    // Null when the dialog has no label of that name.
    QLabel* label(const char* name) const { return dialog.findChild<QLabel*>(name); }
    AboutDialog dialog;
};

TEST_F(AboutDialogTest, FixedSizeThatCannotBeResized)
{
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(785, 700));
    EXPECT_EQ(dialog.minimumSize(), QSize(785, 700));
    EXPECT_EQ(dialog.maximumSize(), QSize(785, 700));
    // Minimum and maximum are equal, so Qt clamps the request back to 785 x 700.
    dialog.resize(900, 800);
    EXPECT_EQ(dialog.size(), QSize(785, 700));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.windowTitle(), "Velkaro+");
    EXPECT_TRUE(uitest::screenshot(&dialog, "AboutDialog"));
}

TEST_F(AboutDialogTest, InstalledOpensTheQtLibrariesFolder)
{
    QLabel* installed = label("QtInstallLabel");
    ASSERT_TRUE(installed);
    // With this on, QLabel would open the link itself and not emit linkActivated, and the dialog
    // could not choose the folder.
    EXPECT_FALSE(installed->openExternalLinks());
    emit installed->linkActivated("#");
    ASSERT_EQ(uitest::openedUrls().size(), 1u);
    const QUrl url = uitest::openedUrls().front();
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isDir()) << url.toLocalFile().toStdString();
    EXPECT_EQ(url.toLocalFile(), QLibraryInfo::location(QLibraryInfo::LibrariesPath));
}

TEST_F(AboutDialogTest, PressAnywhereOnTheMailLabelStartsAMail)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLabel* mail = label("emailLabel");
    // Relative to the label's parent, and used below as window positions, which holds while the
    // label sits directly in the dialog.
    const QRect area = mail->geometry();
    ASSERT_GT(area.width(), 20);
    // Through the window, as a real press arrives: corners, middle and edges.
    const QPoint points[] = {area.topLeft() + QPoint(1, 1), area.bottomRight() - QPoint(1, 1), area.center(),
                             QPoint(area.left() + 2, area.center().y()), QPoint(area.right() - 2, area.top() + 1)};
    for (const QPoint& at : points) {
        SCOPED_TRACE(testing::Message() << at.x() << "," << at.y());
        uitest::clearOpenedUrls();
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, at);
        // The count below covers press and release together, so the release must not open a second
        // mail.
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, at);
        ASSERT_EQ(uitest::openedUrls().size(), 1u);
        EXPECT_EQ(uitest::openedUrls().front(), QUrl("mailto:" + AboutDialog::supportMailAddress()));
    }
    // Elsewhere: no mail.
    uitest::clearOpenedUrls();
    // Three pixels outside the top-left corner, then the middle of the logo.
    for (const QPoint& at : {QPoint(area.left() - 3, area.top() - 3), label("logo")->geometry().center()}) {
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, at);
    }
    EXPECT_TRUE(uitest::openedUrls().empty());
    EXPECT_TRUE(mail->text().contains(AboutDialog::supportMailAddress()));
}

TEST_F(AboutDialogTest, CreditsNameWhatTheBuildUses)
{
    const QString qtLine = label("QtLicenseLabel")->text();
    // The version comes from the Qt library in use at run time, so an upgrade needs no edit here.
    EXPECT_TRUE(qtLine.contains(QString(">Qt</span></a> %1 cross-platform libraries under GNU LGPLv3").arg(qVersion())))
        << qtLine.toStdString();
    EXPECT_FALSE(qtLine.contains("5.1.1"));
    // Joined, so that a credit counts whichever label carries it.
    QString all;
    for (const QLabel* each : dialog.findChildren<QLabel*>()) all += each->text() + "\n";
    EXPECT_FALSE(all.contains("LGPLv2.1"));
    EXPECT_FALSE(all.contains("Color Consortium"));
    for (const char* credit : {"ImageMagick", "DCRAW", "Little CMS 2", "https://www.littlecms.com"})
        EXPECT_TRUE(all.contains(credit)) << credit;

    // Web links open in the browser by the label itself; the folder and mail
    // links are the dialog's.
    for (const char* name :
         {"linkLabel", "imagemagickLabel", "dcrawLabel", "QtDownloadLabel", "QtLicenseLabel", "littleCmsLabel"})
        EXPECT_TRUE(label(name)->openExternalLinks()) << name;
    EXPECT_FALSE(label("emailLabel")->openExternalLinks());
}

TEST_F(AboutDialogTest, OkClosesTheBox)
{
    uitest::whenModal([](QWidget* modal) { click(modal, "okButton"); });
    dialog.exec();
    EXPECT_FALSE(dialog.isVisible());
}

// Both boxes and the menu as German and French users see them.
class TranslatedBoxesTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        language = GetParam();
        // A failed load stops the case in SetUp, before untranslated texts could be compared.
        ASSERT_TRUE(translator.load(":/languages/languages/velkaro_" + language + ".qm"));
        QCoreApplication::installTranslator(&translator);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    QString language;
    QTranslator translator;
};

TEST_P(TranslatedBoxesTest, TextsAndPictures)
{
    // Whatever is not German is taken as French, so a third language needs more than a new entry
    // in the list below.
    const bool german = language == "de";
    ParticipateDialog participate;
    EXPECT_EQ(participate.windowTitle(),
              german ? "Opticount - Open-Science-Projekt" : "Opticount - Projet de science ouverte");
    participate.show();
    EXPECT_TRUE(uitest::screenshot(&participate, "ParticipateDialog-" + language));

    AboutDialog about;
    const QString qtLine = about.findChild<QLabel*>("QtLicenseLabel")->text();
    EXPECT_TRUE(qtLine.contains(qVersion())) << qtLine.toStdString();
    EXPECT_TRUE(qtLine.contains("LGPLv3"));
    about.show();
    EXPECT_TRUE(uitest::screenshot(&about, "AboutDialog-" + language));

    ToolsMenu tools;
    QStringList texts;
    for (const QAction* action : tools.createMenu()->actions()) texts << action->text();
    // Only the two ends of the menu are compared, so entries between them may change freely.
    EXPECT_EQ(texts.first(), german ? "An Opticount teilnehmen" : "Participer à Opticount");
    EXPECT_EQ(texts.last(), german ? "Über" : "À propos");
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedBoxesTest, ::testing::Values("de", "fr"));

}  // namespace

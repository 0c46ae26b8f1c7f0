/*
 * Checks the running application from outside: its style sheet and proxy styles, its fonts, its
 * handling of file-open events, and what happens when a slot or event handler throws. Most cases
 * use the one shared application, so what they leave behind in it is seen by later cases. Where
 * the locale or the shared folder must differ, a test starts a child run of a DISABLED_ test,
 * which prints lines through report(), and compares what reported() finds in the child's output;
 * the two sides have to agree on the prefix and order of those lines.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "AppEnvironment.h"
#include "app/Application.h"
#include "app/FontAlias.h"
#include "app/ProxyStyle.h"
#include "app/TableProxyStyle.h"
#include "core/Fonts.h"
#include "core/UIStatus.h"

namespace {

using apptest::MessageRecorder;

using childrun::report;
using childrun::reported;

TEST(ApplicationStyle, StyleSheetIsTheTemplateWithEightPointsAndClan)
{
    const QString expected =
        "QPushButton { font: 8pt \"Clan\" } QToolButton { font: 8pt \"Clan\" } QLabel { font: 8pt \"Clan\" } "
        "QLineEdit { font: 8pt \"Clan\" } QCheckBox { font: 8pt \"Clan\" } QGroupBox { font: 8pt \"Clan\" } "
        "QComboBox { font: 8pt \"Clan\" } QListWidget { font: 8pt \"Clan\" } QRadioButton { font: 8pt \"Clan\" } "
        "QMenu { font: 8pt \"Clan\" } QWidget { font: 8pt \"Clan\" }QToolTip { font: 8pt \"Clan\" }";
    EXPECT_EQ(apptest::application().styleSheet(), expected);
}

TEST(ApplicationStyle, ApplicationStyleIsTheProxyAndFontPrefersAntialiasing)
{
    // With a style sheet set, Qt wraps the application style; it still answers
    // as the proxy does.
    QStyle* style = QApplication::style();
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ButtonShiftHorizontal), 0);
    EXPECT_EQ(style->pixelMetric(QStyle::PM_ButtonShiftVertical), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup), 0);

    // A null base is the platform's default style.
    ProxyStyle overDefault(nullptr);
    ASSERT_NE(overDefault.baseStyle(), nullptr);
    // The cast gives null for anything but a proxy, so this shows that the default base is a real
    // style and not one more proxy around it.
    EXPECT_EQ(qobject_cast<const QProxyStyle*>(overDefault.baseStyle()), nullptr);

    EXPECT_TRUE(QApplication::font().styleStrategy() & QFont::PreferAntialias);
}

// Answers the same value for every metric and hint, so that a proxy's own
// answers stand out.
class FixedStyle : public QCommonStyle {
public:
    int pixelMetric(PixelMetric, const QStyleOption* = nullptr, const QWidget* = nullptr) const override { return 7; }
    int styleHint(StyleHint, const QStyleOption* = nullptr, const QWidget* = nullptr,
                  QStyleHintReturn* = nullptr) const override
    {
        return 5;
    }
};

TEST(ApplicationStyle, ProxyStyleZeroesButtonShiftsAndPopupHintOnly)
{
    // FixedStyle answers 7 for a metric and 5 for a hint, so a 0 can come only from the proxy
    // itself, and a 7 or 5 shows that the question was passed on to the base.
    ProxyStyle style(new FixedStyle);
    const struct {
        QStyle::PixelMetric metric;
        int expected;
    } metrics[] = {
        {QStyle::PM_ButtonShiftHorizontal, 0}, {QStyle::PM_ButtonShiftVertical, 0}, {QStyle::PM_ButtonMargin, 7},
        {QStyle::PM_DefaultFrameWidth, 7},     {QStyle::PM_ScrollBarExtent, 7},
    };
    for (const auto& row : metrics) EXPECT_EQ(style.pixelMetric(row.metric), row.expected) << row.metric;

    const struct {
        QStyle::StyleHint hint;
        int expected;
    } hints[] = {
        {QStyle::SH_ComboBox_Popup, 0},
        {QStyle::SH_ComboBox_ListMouseTracking, 5},
        {QStyle::SH_Menu_Scrollable, 5},
    };
    for (const auto& row : hints) EXPECT_EQ(style.styleHint(row.hint), row.expected) << row.hint;
}

// Pixels on the outer ring of the picture that are neither the field's base
// nor the window's colour: what a frame draws.
int framePixels(const QImage& image, QColor base, QColor window)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The ring is three pixels wide. In the 120 by 30 picture drawn below it covers x 0 to
            // 2 and 117 to 119, and y 0 to 2 and 27 to 29, which is 3600 - 114 * 24 = 864 pixels.
            const bool ring = x < 3 || y < 3 || x >= image.width() - 3 || y >= image.height() - 3;
            const QRgb pixel = image.pixel(x, y);
            if (ring && pixel != base.rgb() && pixel != window.rgb()) ++count;
        }
    return count;
}

// Renders an empty line edit of 120 by 30 pixels with the given style. QWidget::setStyle does not
// take ownership, so the caller keeps the style and it must outlive this call.
QImage drawLineEdit(QStyle* style)
{
    QLineEdit edit;
    edit.setStyle(style);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, Qt::white);
    // Pure red for the window colour stands far from the white base, so frame lines and shading
    // match neither and are counted.
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    edit.setPalette(palette);
    edit.resize(120, 30);
    QImage image(edit.size(), QImage::Format_RGB32);
    // A new QImage has undefined contents. Filling it with the window colour makes pixels the
    // widget leaves alone count as background and not as frame.
    image.fill(QColor(255, 0, 0));
    edit.render(&image);
    return image;
}

// Draws the same field with plain Fusion and with the table style over Fusion, so that the frame
// is the difference looked for.
TEST(ApplicationStyle, TableProxyStyleDrawsLineEditsWithoutFrame)
{
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    TableProxyStyle table(QStyleFactory::create("Fusion"));
    const QImage framed = drawLineEdit(plain.get());
    const QImage bare = drawLineEdit(&table);
    // With the variable set to an existing folder, both pictures are also saved there for viewing;
    // the checks do not depend on it.
    if (const char* folder = std::getenv("VELK_APP_PICTURES")) {
        framed.save(QString(folder) + "/lineedit-plain.png");
        bare.save(QString(folder) + "/lineedit-table.png");
    }
    // The framed picture is the control: more than 40 of the 864 ring pixels must differ, which
    // proves that the count can see a frame. Without it, the zero expected of the table style
    // would prove nothing.
    EXPECT_GT(framePixels(framed, Qt::white, QColor(255, 0, 0)), 40);
    EXPECT_EQ(framePixels(bare, Qt::white, QColor(255, 0, 0)), 0);
}

TEST(ApplicationFont, ClanIsThePackagedFamilyAtEightPointsAntialiased)
{
    // Checked first because the family lookup below rests on this file; if it is missing, the test
    // stops here and not at a puzzling family name.
    ASSERT_TRUE(std::filesystem::exists(fontAliasPath()));
    const QFont font = uiFont();
    const QFontInfo info(font);
    EXPECT_EQ(info.family(), VELK_CLAN_FAMILY);
    EXPECT_EQ(info.pointSize(), 8);
    EXPECT_TRUE(font.styleStrategy() & QFont::PreferAntialias);

    const struct {
        int (*size)();
        int points;
    } sizes[] = {{defaultFontSize, 8}, {largeFontSize, 16}, {dialogFontSize, 10}, {smallFontSize, 7}};
    for (const auto& row : sizes) EXPECT_EQ(row.size(), row.points);
}

// Run by the next test with a shared folder that has no alias file.
TEST(ApplicationFontChild, DISABLED_ReportsClanLookups)
{
    // The parent reads this line first and the fontconfig line second, so the order and the "qt="
    // prefix are part of the contract.
    report("qt=" + QFontInfo(uiFont()).family());
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Clan"));
    // Fontconfig requires both substitutions before FcFontMatch: the first applies the
    // configuration's rules, aliases among them, and the second fills in what is still unset. The
    // null configuration means the current one.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* family = nullptr;
    // The family string belongs to the matched pattern, so it is reported before that pattern is
    // destroyed. Without a match no second line is printed, and the parent's check for two lines
    // fails.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        report("fontconfig=" + QString::fromUtf8(reinterpret_cast<const char*>(family)));
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

TEST(ApplicationFont, WithoutTheAliasFileClanIsFontconfigsDefault)
{
    // An empty folder takes the place of the shared one. It is removed when this object goes out
    // of scope, after the child has ended.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const apptest::ChildRun run = apptest::runChild("ApplicationFontChild.DISABLED_ReportsClanLookups",
                                                    {{"COMMONPROGRAMFILES", elsewhere.path()}});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QStringList lines = reported(run.output);
    ASSERT_EQ(lines.size(), 2) << run.output.toStdString();
    // Drops the three characters of "qt=", leaving the bare family name.
    const QString qtFamily = lines[0].mid(3);
    // Qt and fontconfig must fall back to the same family, and that family must not be the
    // packaged one, or the test with the alias would pass without it.
    EXPECT_EQ(lines[1], "fontconfig=" + qtFamily);
    EXPECT_NE(qtFamily, VELK_CLAN_FAMILY);
}

// The shared application signals just its first file-open event, so this case passes only if
// nothing earlier in the process has sent one.
TEST(ApplicationEvents, OnlyTheFirstFileOpenEventIsSignalledAndEveryOneIsConsumed)
{
    QSignalSpy received(&apptest::application(), &Application::fileNameReceived);
    // postEvent takes ownership of the event, hence new; both events are delivered, in posting
    // order, by the one processEvents call. sendEvent below does not take ownership, so the third
    // event can live on the stack.
    QCoreApplication::postEvent(&apptest::application(), new QFileOpenEvent(QString("/photos/first.jpg")));
    QCoreApplication::postEvent(&apptest::application(), new QFileOpenEvent(QString("/photos/second.jpg")));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), "/photos/first.jpg");

    QFileOpenEvent third(QString("/photos/third.jpg"));
    EXPECT_TRUE(QCoreApplication::sendEvent(&apptest::application(), &third));
    EXPECT_EQ(received.count(), 1);
}

// Throws from a slot or an event handler, as a slot of the program would.
class Thrower : public QObject {
    Q_OBJECT
public:
    enum Kind { RuntimeError, Status, CString, Other };
    Kind kind = RuntimeError;
    QString text;
    int delivered = 0;

public slots:
    void fail() { throwIt(); }
    void deliver() { ++delivered; }

protected:
    // QObject passes events of type QEvent::User and above to this handler, which gives a way to
    // throw without a slot.
    void customEvent(QEvent*) override { throwIt(); }

private:
    void throwIt()
    {
        const QByteArray bytes = text.toUtf8();
        switch (kind) {
        case RuntimeError: throw std::runtime_error(bytes.toStdString());
        case Status: throw UIStatus("Error", text);
        case CString: {
            // The thrown pointer must stay valid after this function's locals are gone, so the
            // bytes are kept in a static. The next C string thrown replaces them.
            static QByteArray kept;
            kept = bytes;
            throw kept.constData();
        }
        case Other: throw 42;
        }
    }
};

const char* ownerName(MessageOwner owner)
{
    return owner == MessageOwner::ActiveWindow ? "active" : "none";
}

// Runs each kind of exception down two roads: from a queued slot, and from an event handler
// reached through sendEvent. For both, the text must reach the message seam with the expected
// owner.
TEST(ApplicationNotify, EachHandlerLogsShowsAndLetsTheLoopGoOn)
{
    const struct {
        Thrower::Kind kind;
        QString text;
        QString logged;
        MessageOwner owner;
    } cases[] = {
        {Thrower::RuntimeError, "runtime text", "runtime text", MessageOwner::ActiveWindow},
        {Thrower::Status, "status text", "status text", MessageOwner::None},
        {Thrower::CString, "c string text", "c string text", MessageOwner::ActiveWindow},
        {Thrower::Other, "", "Unknown error occurred", MessageOwner::ActiveWindow},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.logged.toStdString());
        MessageRecorder recorder;
        Thrower thrower;
        thrower.kind = row.kind;
        thrower.text = row.text;
        // The log's length now marks where this row's text begins; cutting it off later works
        // because the log only grows during the test.
        const std::string before = apptest::uiLog();

        QMetaObject::invokeMethod(&thrower, "fail", Qt::QueuedConnection);
        // Queued after the throwing call, so it is delivered only if the exception did not end
        // event processing.
        QMetaObject::invokeMethod(&thrower, "deliver", Qt::QueuedConnection);
        QCoreApplication::processEvents();
        EXPECT_EQ(thrower.delivered, 1);

        const std::string added = apptest::uiLog().substr(before.size());
        const std::string line = "ERROR: " + row.logged.toStdString() + "\n";
        EXPECT_NE(added.find(line), std::string::npos) << added;
        // The first and the last match being the same position means that the error was logged
        // exactly once.
        EXPECT_EQ(added.find("ERROR: "), added.rfind("ERROR: ")) << added;
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].first, row.logged);
        EXPECT_EQ(recorder.messages[0].second, row.owner);

        // sendEvent passes through the application's notify, which catches the exception and must
        // answer false. The recorder then holds two messages, one for the slot and one for this
        // handler.
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
        EXPECT_EQ(recorder.messages.size(), 2u);
    }
}

// Run by the next test under another LC_ALL: throws each kind with a text the
// catalogues translate and reports what reached the message seam.
TEST(ApplicationLocaleChild, DISABLED_ReportsShownTexts)
{
    MessageRecorder recorder;
    for (Thrower::Kind kind : {Thrower::RuntimeError, Thrower::Status, Thrower::CString, Thrower::Other}) {
        Thrower thrower;
        thrower.kind = kind;
        // The same text that is shown for an unknown exception, so all four kinds carry one source
        // string and differ only in how they are handled.
        thrower.text = "Unknown error occurred";
        QMetaObject::invokeMethod(&thrower, "fail", Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
    for (const auto& [text, owner] : recorder.messages) report(QString(ownerName(owner)) + "|" + text);
}

TEST(ApplicationLocale, CatalogueOfTheSystemLocaleTranslatesAllButStatusTexts)
{
    // The bundle has German and French catalogues but no Italian one, so the Italian row expects
    // the source text unchanged.
    const struct {
        const char* locale;
        QString translated;
    } cases[] = {
        {"de_DE.UTF-8", QString::fromUtf8("Unbekannter Fehler aufgetreten")},
        {"fr_FR.UTF-8", QString::fromUtf8("Une erreur inconnue s'est produite")},
        {"it_IT.UTF-8", "Unknown error occurred"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        const apptest::ChildRun run =
            apptest::runChild("ApplicationLocaleChild.DISABLED_ReportsShownTexts", {{"LC_ALL", row.locale}});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        // One line for each kind, in the child's order: runtime error, status, C string, other.
        // For German the first is "active|Unbekannter Fehler aufgetreten" and the second
        // "none|Unknown error occurred", since a status text is shown as it was thrown.
        const QStringList expected = {"active|" + row.translated, "none|Unknown error occurred",
                                      "active|" + row.translated, "active|" + row.translated};
        EXPECT_EQ(reported(run.output), expected) << run.output.toStdString();
    }
}

}  // namespace

#include "ApplicationTest.moc"

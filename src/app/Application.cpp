#include "app/Application.h"

#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QLocale>

#include "app/FontAlias.h"
#include "app/ProxyStyle.h"
#include "core/Fonts.h"
#include "core/SharedConstants.h"
#include "core/TopLevelErrors.h"

namespace {

// Runs before the QApplication base exists, so that the alias is in place
// before Qt's first font lookup. For every object, not once per process: the
// filter plug-in makes an Application per call, and the set the alias went
// into dies with the previous one.
int& withFontAlias(int& argc)
{
    loadFontAlias();
    return argc;
}

}  // namespace

QString applicationStyleSheet()
{
    // No blank before QToolTip: the text is kept as the style has always had it.
    static const char* const styleTemplate =
        "QPushButton { font: %1pt \"%2\" } QToolButton { font: %1pt \"%2\" } QLabel { font: %1pt \"%2\" } "
        "QLineEdit { font: %1pt \"%2\" } QCheckBox { font: %1pt \"%2\" } QGroupBox { font: %1pt \"%2\" } "
        "QComboBox { font: %1pt \"%2\" } QListWidget { font: %1pt \"%2\" } QRadioButton { font: %1pt \"%2\" } "
        "QMenu { font: %1pt \"%2\" } QWidget { font: %1pt \"%2\" }QToolTip { font: %1pt \"%2\" }";
    return QString(styleTemplate).arg(defaultFontSize()).arg(fontFamilyClan);
}

Application::Application(int& argc, char** argv) : QApplication(withFontAlias(argc), argv)
{
    // Qt falls back from the full locale name to its language; without a
    // catalogue the texts stay in English.
    translator.load(QLocale::system(), "velkaro", "_", ":/languages/languages");
    installTranslator(&translator);

    QFontDatabase::addApplicationFont(":/font/clan");
    setStyleSheet(applicationStyleSheet());
    setStyle(new ProxyStyle(nullptr));

    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    setFont(font);
}

Application::~Application()
{
    removeTranslator(&translator);
}

bool Application::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        if (!fileOpenReceived) {
            fileOpenReceived = true;
            emit fileNameReceived(static_cast<QFileOpenEvent*>(event)->file());
        }
        return true;
    }
    return QApplication::event(event);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool delivered = false;
    runReportingErrors([&] { delivered = QApplication::notify(receiver, event); });
    return delivered;
}

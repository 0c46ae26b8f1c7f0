#include "photoshop/host/HostDriver.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace testhost {

namespace {

DriverScript script;
DriverLog log;
std::size_t nextClick = 0;
bool registered = false;

const char* buttonName(const std::string& click)
{
    if (click == "PREVIEW") return "previewButton";
    if (click == "PROCESS") return "processButton";
    if (click == "SAVE") return "saveButton";
    if (click == "CLOSE") return "closeButton";
    return nullptr;
}

QMainWindow* mainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("MainWindow") && widget->isVisible()) return static_cast<QMainWindow*>(widget);
    return nullptr;
}

void noteWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        const std::string name = widget->objectName().toStdString();
        if (std::find(log.windows.begin(), log.windows.end(), name) == log.windows.end()) log.windows.push_back(name);
    }
}

QList<QDialog*> shownDialogs()
{
    QList<QDialog*> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QDialog*> dialogs = top->findChildren<QDialog*>();
        if (auto* dialog = qobject_cast<QDialog*>(top)) dialogs.prepend(dialog);
        for (QDialog* dialog : dialogs)
            if (dialog->isVisible()) shown.append(dialog);
    }
    return shown;
}

// Answers an open box; false when none needs an answer.
bool answerBox()
{
    static const QStringList answered{"InfoDialog", "QuestionDialog", "ParticipateDialog", "AboutDialog"};
    QWidget* modal = nullptr;
    for (QDialog* dialog : shownDialogs())
        if (answered.contains(dialog->objectName())) modal = dialog;
    if (!modal) return false;
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog) return false;
    const QString name = dialog->objectName();
    if (name == "InfoDialog") {
        auto* label = dialog->findChild<QLabel*>("label");
        log.messages.push_back(label ? label->text().toStdString() : std::string());
        dialog->accept();
        return true;
    }
    if (name == "QuestionDialog") {
        ++log.questions;
        script.answerYes ? dialog->accept() : dialog->reject();
        return true;
    }
    if (name == "ParticipateDialog") {
        dialog->reject();
        return true;
    }
    if (name == "AboutDialog") {
        ++log.aboutBoxes;
        dialog->accept();
        return true;
    }
    return false;
}

// A click may open a box with its own event loop: it runs after the tick,
// which cannot fire again while it is still inside.
void later(QObject* target, std::function<void()> action)
{
    QTimer::singleShot(0, target, std::move(action));
}

bool windowIdle(QMainWindow* window)
{
    auto* close = window->findChild<QAbstractButton*>("closeButton");
    auto* frame = window->findChild<QWidget*>("settingsFrame");
    return close && close->isEnabled() && close->isVisible() && (!frame || frame->isEnabled());
}

bool clickNext()
{
    if (nextClick >= script.clicks.size()) return false;
    QMainWindow* window = mainWindow();
    if (!window) return false;
    const std::string& click = script.clicks[nextClick];
    if (click == "QUIT") {
        ++nextClick;
        log.clicked.push_back(click);
        later(window, [window] { window->close(); });
        return true;
    }
    if (!windowIdle(window)) return false;
    if (click == "HOOK") {
        ++nextClick;
        log.clicked.push_back(click);
        if (script.hook) script.hook();
        return true;
    }
    if (click.rfind("SET:", 0) == 0) {
        const std::size_t equals = click.find('=');
        const QString name = QString::fromStdString(click.substr(4, equals - 4));
        const int value = std::stoi(click.substr(equals + 1));
        if (auto* slider = window->findChild<QAbstractSlider*>(name))
            slider->setValue(value);
        else if (auto* box = window->findChild<QComboBox*>(name))
            box->setCurrentIndex(value);
        else
            return false;
        ++nextClick;
        log.clicked.push_back(click);
        return true;
    }
    auto* button = window->findChild<QAbstractButton*>(buttonName(click));
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    if (click == "SAVE" && !script.screenshot.empty() && !log.screenshotWritten)
        log.screenshotWritten = window->grab().save(QString::fromStdString(script.screenshot));
    ++nextClick;
    log.clicked.push_back(click);
    const bool startsTask = click == "PREVIEW" || click == "PROCESS";
    later(button, [button, window, startsTask] {
        QTest::mouseClick(button, Qt::LeftButton);
        // A run queues its task within the click, which turns CLOSE off;
        // before the image is in, the click does nothing and is repeated.
        auto* close = window->findChild<QAbstractButton*>("closeButton");
        if (startsTask && close && close->isEnabled()) {
            --nextClick;
            log.clicked.pop_back();
        }
    });
    return true;
}

void closeEverything()
{
    log.stalled = true;
    QWidget* modal = QApplication::activeModalWidget();
    std::fprintf(stderr, "host driver: stalled; modal %s\n", modal ? modal->objectName().toUtf8().constData() : "none");
    for (const std::string& name : visibleDialogs()) std::fprintf(stderr, "host driver: open %s\n", name.c_str());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
    if (QMainWindow* window = mainWindow()) window->close();
}

void startDriving()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* sinceProgress = new QElapsedTimer;
    sinceProgress->start();
    auto* seenWindow = new bool(false);
    QObject::connect(timer, &QTimer::destroyed, [sinceProgress, seenWindow] {
        delete sinceProgress;
        delete seenWindow;
    });
    QObject::connect(timer, &QTimer::timeout, [sinceProgress, seenWindow] {
        noteWindows();
        if (!*seenWindow && mainWindow()) {
            *seenWindow = true;
            ++log.mainWindows;
        }
        if (answerBox() || clickNext()) {
            sinceProgress->restart();
            return;
        }
        if (sinceProgress->elapsed() > script.stallMilliseconds) {
            sinceProgress->restart();
            closeEverything();
        }
    });
    timer->start(40);
}

// Runs inside the application object's construction: the timer waits for
// its event loop.
void onApplicationMade()
{
    if (QCoreApplication::instance()) QTimer::singleShot(0, QCoreApplication::instance(), startDriving);
}

}  // namespace

void installDriver(const DriverScript& newScript)
{
    script = newScript;
    log = DriverLog();
    nextClick = 0;
    if (!registered) {
        qAddPreRoutine(onApplicationMade);
        registered = true;
    }
}

DriverLog& driverLog()
{
    return log;
}

std::vector<std::string> visibleDialogs()
{
    std::vector<std::string> names;
    for (QDialog* dialog : shownDialogs()) names.push_back(dialog->objectName().toStdString());
    return names;
}

bool isBlankPicture(const std::string& path)
{
    const QImage image(QString::fromStdString(path));
    if (image.isNull()) return true;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

}  // namespace testhost

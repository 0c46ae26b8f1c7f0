#pragma once
// Drives Velkaro+ in this process: a Qt start-up routine starts the script
// once the Application exists, then the test calls the same runProgram that
// main calls. The script's steps wait in turn for a condition and then act,
// as a user would, on the widgets of the program's windows; modal boxes are
// answered the same way, since the script keeps running in their loops.
// A step that is not ready within its time fails the test and closes
// everything, so the program still ends. GUI thread only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>

#include "ui/MainWindow.h"

class BatchView;
class QAbstractButton;
class QTableView;
class QWidget;

namespace script {

struct Step {
    QString name;
    std::function<bool()> ready;
    std::function<void()> act;
    int timeoutMs;
};

// The steps of this process's one run.
class Script {
public:
    // Waits for ready, then acts.
    Script& when(const QString& name, std::function<bool()> ready, std::function<void()> act, int timeoutMs = 60000);
    // Acts at once when its turn comes.
    Script& then(const QString& name, std::function<void()> act);

    // Registers the start-up routine; call before runProgram.
    void install();
    bool finished() const { return next == steps.size(); }
    // Every InfoDialog text answered by the script, in order.
    const QStringList& infoTexts() const { return messages; }
    // Closes every InfoDialog that opens, keeping its text.
    bool answerInfoBoxes = true;

private:
    friend void poll();
    void tick();
    void giveUp(const Step& step);

    std::vector<Step> steps;
    std::size_t next = 0;
    qint64 stepStarted = -1;
    QStringList messages;
    bool stopped = false;
};

Script& current();

// What the script finds.
MainWindow* mainWindow();
BatchView* batchView();
// Null until the builder has made it.
QTableView* batchTable();
int batchTableCount();
template <typename T>
T* modal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}
template <typename T>
T* widget(const char* name)
{
    MainWindow* window = mainWindow();
    return window ? window->findChild<T*>(name) : nullptr;
}

// What the script does.
void click(QAbstractButton* button);
// Drag enter and drop of these local files on the batch page.
void dropFiles(const QStringList& paths);
// Double-click on the middle of a thumbnail cell, as a user opens it.
void openThumbnail(int row, int column);
// The batch cell's state (ImageState) and whether it shows a finished thumbnail.
int cellState(int position);
bool cellLoaded(int position);
// Writes <build>/screenshots/<name>.png; fails when it is of one colour.
::testing::AssertionResult screenshot(QWidget* widget, const QString& name);
// Closes every modal box and the main window.
void closeEverything();

// Takes the URLs the program opens in place of the desktop, while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace script

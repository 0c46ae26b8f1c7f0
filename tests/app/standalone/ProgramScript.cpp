/*
 * Plays a queue of steps against the running program from a timer inside its own event loop. Steps
 * are queued first, then install registers a routine that starts the timer once the application
 * exists, and every tick either answers an information box or tests the current step's condition.
 * When it holds, the step's action is posted to the event loop, so that it can open modal boxes
 * while the ticks go on. The free functions find the program's widgets and send them mouse and
 * drop events, and all of it shares the one script that current returns.
 */
#include "ProgramScript.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "core/ImageDataStorage.h"
#include "support/Locations.h"
#include "support/Screenshot.h"
#include "ui/BatchView.h"
#include "ui/InfoDialog.h"
#include "ui_MainWindow.h"

namespace script {

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

Script& current()
{
    // Made on first use and kept for the whole process, so steps queued by a test are the ones the
    // timer later plays.
    static Script script;
    return script;
}

void poll()
{
    current().tick();
}

Script& Script::when(const QString& name, std::function<bool()> ready, std::function<void()> act, int timeoutMs)
{
    steps.push_back({name, std::move(ready), std::move(act), timeoutMs});
    return *this;
}

Script& Script::then(const QString& name, std::function<void()> act)
{
    return when(
        name, [] { return true; }, std::move(act));
}

void Script::install()
{
    // Qt runs this routine while it sets up the application object, the earliest moment a timer
    // can belong to it. The lambda captures nothing because Qt takes a plain function pointer
    // here.
    qAddPreRoutine([] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [] { poll(); });
        timer->start(20);
    });
}

void Script::tick()
{
    if (stopped) return;
    // Boxes come before steps, so an unexpected one cannot hold up the script. Its visible labels
    // are kept as one entry, such as "title | text", and the step waits for the next tick.
    if (answerInfoBoxes) {
        if (auto* box = modal<InfoDialog>()) {
            QStringList texts;
            for (const QLabel* label : box->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
            messages << texts.join(" | ");
            box->reject();
            return;
        }
    }
    if (next == steps.size()) return;
    const Step& step = steps[next];
    // The time limit runs from the first tick that looks at this step, not from when it was
    // queued.
    if (stepStarted < 0) stepStarted = now();
    if (!step.ready()) {
        if (now() - stepStarted > step.timeoutMs) giveUp(step);
        return;
    }
    // Moved on before the action runs, since a modal box opened by the action keeps ticking and
    // must find the next step. It also means finished() turns true before the last action has run.
    ++next;
    stepStarted = -1;
    std::printf("STEP %s\n", step.name.toUtf8().constData());
    std::fflush(stdout);
    // A step may run a modal box: the poll timer does not fire again while
    // its own slot runs, so the act comes after it.
    QTimer::singleShot(0, [act = step.act] { act(); });
}

void Script::giveUp(const Step& step)
{
    // Stops further ticks and leaves next where it is, so finished() stays false for the test to
    // see.
    stopped = true;
    QString state;
    if (MainWindow* window = mainWindow()) {
        Ui::MainWindow* form = window->form();
        state = QString("page %1, PREVIEW %2, PROCESS %3, SAVE %4/%5, modal %6")
                    .arg(form->viewStackedWidget->currentWidget()->objectName())
                    .arg(form->previewButton->isEnabled())
                    .arg(form->processButton->isEnabled())
                    .arg(form->saveButton->isVisible())
                    .arg(form->saveButton->isEnabled())
                    .arg(QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName() : "none");
    }
    ADD_FAILURE() << "step \"" << step.name.toStdString() << "\" was not ready within " << step.timeoutMs
                  << " ms: " << state.toStdString();
    closeEverything();
}

MainWindow* mainWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(top)) return window;
    return nullptr;
}

BatchView* batchView()
{
    MainWindow* window = mainWindow();
    return window ? window->findChild<BatchView*>() : nullptr;
}

QTableView* batchTable()
{
    BatchView* view = batchView();
    return view ? view->findChild<QTableView*>() : nullptr;
}

int batchTableCount()
{
    BatchView* view = batchView();
    return view ? view->findChildren<QTableView*>().size() : 0;
}

void click(QAbstractButton* button)
{
    if (!button) {
        ADD_FAILURE() << "no button to click";
        return;
    }
    // A hidden or disabled button is recorded as a failure, and the click is sent all the same.
    EXPECT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

void dropFiles(const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    BatchView* view = batchView();
    // A drop is preceded by its enter event, as in a real drag. sendEvent returns after delivery,
    // so the data may live on the stack.
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
}

void openThumbnail(int row, int column)
{
    QTableView* table = batchTable();
    const QRect cell = table->visualRect(table->model()->index(row, column));
    // Away from the tick icon in the lower right corner.
    const QPoint point = cell.topLeft() + QPoint(cell.width() / 3, cell.height() / 3);
    // The view opens only the cell the press before the double click hit.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

int cellState(int position)
{
    QTableView* table = batchTable();
    if (!table) return -1;
    const int columns = table->model()->columnCount();
    // Positions count row by row: with 4 columns, position 6 is row 1, column 2.
    return table->model()->index(position / columns, position % columns).data(Qt::UserRole).toInt();
}

bool cellLoaded(int position)
{
    QTableView* table = batchTable();
    if (!table) return false;
    const int columns = table->model()->columnCount();
    const QVariant picture = table->model()->index(position / columns, position % columns).data(Qt::DecorationRole);
    // Only a non-null QImage counts; an icon or pixmap in the same role does not.
    return picture.type() == QVariant::Image && !picture.value<QImage>().isNull();
}

::testing::AssertionResult screenshot(QWidget* widget, const QString& name)
{
    return screenshots::write(widget, name);
}

void closeEverything()
{
    // A close of the main window runs its own modal closing box.
    QTimer::singleShot(0, [] {
        // The innermost box goes first, and each rejection uncovers the next. A modal widget that
        // is no dialog cannot be rejected, so it ends the loop.
        while (QWidget* box = QApplication::activeModalWidget()) {
            auto* dialog = qobject_cast<QDialog*>(box);
            if (!dialog) break;
            dialog->reject();
        }
        if (MainWindow* window = mainWindow()) window->close();
    });
}

UrlRecorder::UrlRecorder()
{
    for (const char* scheme : {"file", "mailto", "http", "https"})
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    // Without this Qt would go on calling a recorder that no longer exists.
    for (const char* scheme : {"file", "mailto", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace script

/*
 * Sends two messages through showUserMessage and checks that each comes up in an InfoDialog, with
 * the active window as parent or with none, and that neither text reaches standard error.
 * showThroughSeam sends one message and reports what the dialog showed, while a StderrCapture
 * holds what was written to descriptor 2. The message sink outlives the test, so the previous one
 * is put back at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryFile>

#include "core/UserMessage.h"
#include "support/UiHarness.h"
#include "ui/InfoDialog.h"
#include "ui/UIMessages.h"

namespace {

// Standard error sent to a file for the life of the object.
class StderrCapture {
public:
    StderrCapture()
    {
        file.open();
        // Text still buffered must leave before descriptor 2 is switched, or it would land in the
        // file.
        std::fflush(stderr);
        saved = dup(2);
        dup2(file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        file.seek(0);
        return QString::fromUtf8(file.readAll());
    }

private:
    void restore()
    {
        // Minus one marks the work as done, so the destructor does nothing after text().
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    QTemporaryFile file;
    int saved = -1;
};

struct Shown {
    QString text;
    QWidget* parent = nullptr;
    bool seen = false;
};

Shown showThroughSeam(QWidget* window, const QString& text, MessageOwner owner)
{
    Shown shown;
    // "None" must not fall back to the window that is active.
    QApplication::setActiveWindow(window);
    // Set up before the message is sent, because the callback has to close the dialog before
    // showUserMessage can return.
    uitest::whenModal([&](QWidget* modal) {
        shown.seen = qobject_cast<InfoDialog*>(modal) != nullptr;
        shown.text = modal->findChild<QLabel*>("label")->text();
        shown.parent = modal->parentWidget();
        modal->close();
    });
    // Without an active window, a null parent in the None case would prove nothing.
    EXPECT_EQ(QApplication::activeWindow(), window);
    showUserMessage(text, owner);
    return shown;
}

TEST(MessageSeamTest, InfoDialogOverTheActiveWindowOrWithoutParent)
{
    const UserMessageSink previous = setUserMessageSink({});
    installInfoDialogMessages();
    QWidget window;
    window.show();

    StderrCapture errors;
    const Shown over = showThroughSeam(&window, "Could not save", MessageOwner::ActiveWindow);
    const Shown alone = showThroughSeam(&window, "Disk full", MessageOwner::None);
    const QString written = errors.text();
    setUserMessageSink(previous);

    EXPECT_TRUE(over.seen);
    EXPECT_EQ(over.text, "Could not save");
    EXPECT_EQ(over.parent, &window);
    EXPECT_TRUE(alone.seen);
    EXPECT_EQ(alone.text, "Disk full");
    EXPECT_EQ(alone.parent, nullptr);
    EXPECT_FALSE(written.contains("Could not save")) << written.toStdString();
    EXPECT_FALSE(written.contains("Disk full")) << written.toStdString();
}

}  // namespace

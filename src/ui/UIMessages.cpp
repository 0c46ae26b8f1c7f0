/*
 * Connects the program's user messages and project-name question to dialogs, choosing the window
 * each one belongs to.
 */
#include "ui/UIMessages.h"

#include <QApplication>

#include "core/UserMessage.h"
#include "ui/InfoDialog.h"
#include "ui/InputDialog.h"

void installInfoDialogMessages()
{
    setUserMessageSink([](const QString& text, MessageOwner owner) {
        InfoDialog::showMessage(text, owner == MessageOwner::ActiveWindow ? QApplication::activeWindow() : nullptr);
    });
}

UIProjectDialogs::UIProjectDialogs(QWidget* window, ProjectsModel* projects) : window(window), projects(projects) {}

QString UIProjectDialogs::askProjectName(const QString& proposal)
{
    InputDialog dialog(projects, window);
    dialog.setText(proposal);
    if (window) window->activateWindow();
    // Blocks until the dialog closes. The result of exec() is not looked at, so the text is
    // returned however it was closed.
    dialog.exec();
    return dialog.text();
}

void UIProjectDialogs::showMessage(const QString& text)
{
    InfoDialog::showMessage(text, window);
}

#pragma once
// What the project manager asks of the user interface: a project name and a
// message. The user interface implements it with its project-name and
// information dialogs on the main window; tests use a fake.

#include <QString>

class IProjectDialogs {
public:
    virtual ~IProjectDialogs() = default;
    // Runs the project-name dialog with the proposal as its text and returns
    // the text, whichever way the dialog was closed.
    virtual QString askProjectName(const QString& proposal) = 0;
    virtual void showMessage(const QString& text) = 0;
};

#pragma once
// The user interface's side of the process-wide seams: messages shown in
// the information box, and the project manager's dialogs on the main window.

#include <QPointer>
#include <QWidget>

#include "pipeline/ProjectDialogs.h"

class ProjectsModel;

// Routes showUserMessage to InfoDialog::showMessage: over the active
// window, or without a parent. Returns nothing; the previous sink is dropped.
void installInfoDialogMessages();

// The project-name dialog and the information box on window.
class UIProjectDialogs : public IProjectDialogs {
public:
    UIProjectDialogs(QWidget* window, ProjectsModel* projects);

    QString askProjectName(const QString& proposal) override;
    void showMessage(const QString& text) override;

private:
    QPointer<QWidget> window;
    ProjectsModel* projects;
};

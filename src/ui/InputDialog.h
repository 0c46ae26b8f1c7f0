#pragma once
// Asks for the name of a new project and lets the user go on only with a
// name the project list takes. No frame, no cancel: Escape is dropped.

#include <QDialog>
#include <memory>

class ProjectsModel;
class QStyle;
namespace Ui {
class InputDialog;
}

class InputDialog : public QDialog {
    Q_OBJECT
public:
    // The model is not owned.
    InputDialog(ProjectsModel* projects, QWidget* parent = nullptr);
    ~InputDialog() override;

    void setText(const QString& text);
    // As typed, before any character is replaced.
    QString text() const;

public slots:
    // Closes as accepted only for a name not listed that the model accepts.
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::InputDialog> ui;
    std::unique_ptr<QStyle> fieldStyle;
    ProjectsModel* projects;
};

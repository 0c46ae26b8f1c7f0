#pragma once
// "Project is saving": the main window owns one and shows and hides it
// without a nested event loop.

#include <QDialog>
#include <memory>

namespace Ui {
class ProjectSavingDialog;
}

class ProjectSavingDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectSavingDialog(QWidget* parent = nullptr);
    ~ProjectSavingDialog() override;

private:
    std::unique_ptr<Ui::ProjectSavingDialog> ui;
};

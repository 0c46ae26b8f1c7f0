#pragma once
// Tells that the results were saved to the project folder. Both buttons
// accept; the builder connects the open-folder button to open the folder.

#include <QDialog>
#include <memory>

class QToolButton;
namespace Ui {
class ProcessingFinishedDialog;
}

class ProcessingFinishedDialog : public QDialog {
    Q_OBJECT
public:
    // batch: the message of a batch run, else that of a single image.
    explicit ProcessingFinishedDialog(bool batch, QWidget* parent = nullptr);
    ~ProcessingFinishedDialog() override;

    QToolButton* openFolderButton() const;

private:
    std::unique_ptr<Ui::ProcessingFinishedDialog> ui;
};

#pragma once
// "Error Screen": the images of a batch run that failed, with their errors,
// and how many of the run succeeded. Shown only when there are errors; the
// list is emptied after every showing. GUI thread only.

#include <QDialog>
#include <memory>

class BatchProcessingErrorsModel;
namespace Ui {
class BatchProcessingStatusDialog;
}

class BatchProcessingStatusDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchProcessingStatusDialog(QWidget* parent = nullptr);
    ~BatchProcessingStatusDialog() override;

    // The model the thread status handler fills; shown live in the table.
    void setErrorsModel(std::shared_ptr<BatchProcessingErrorsModel> model);

public slots:
    // Nothing without error rows; else the success line, a modal run and
    // an emptied model.
    void executeIfErrorsExist();

private:
    void updateSuccessInfo();

    std::unique_ptr<Ui::BatchProcessingStatusDialog> ui;
    std::shared_ptr<BatchProcessingErrorsModel> errors;
};

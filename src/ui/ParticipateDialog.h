#pragma once
// Asks whether what the program learns about lenses may be shared with
// Opticount. Opens by itself at start-up until answered once with OK, and
// from the tools menu. Callers make it without parent and run it modally.
// GUI thread only.

#include <QDialog>
#include <QSettings>
#include <memory>

namespace Ui {
class ParticipateDialog;
}

class ParticipateDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParticipateDialog(QWidget* parent = nullptr);
    ~ParticipateDialog() override;

    // True until the user once accepted the dialog.
    static bool shouldBeShown();
    static void setAnswered();

public slots:
    // Stores the box's state as the sharing switch (store and memory) and
    // marks the question answered. Closing otherwise stores nothing.
    void accept() override;
    // The handbook; the dialog stays open.
    void openMoreInfo();

private:
    std::unique_ptr<Ui::ParticipateDialog> ui;
    QSettings* settings = nullptr;
};

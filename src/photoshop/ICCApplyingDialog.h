#pragma once
// The wait box of the save: up from SAVE until the image is in the host and
// the window closes, or until the save fails. GUI thread only.

#include <QDialog>
#include <memory>

namespace Ui {
class ICCApplyingDialog;
}

namespace filterplugin {

class ICCApplyingDialog : public QDialog {
    Q_OBJECT
public:
    explicit ICCApplyingDialog(QWidget* parent = nullptr);
    ~ICCApplyingDialog() override;

private:
    std::unique_ptr<Ui::ICCApplyingDialog> ui;
};

}  // namespace filterplugin

#pragma once
// The one box for messages, warnings and errors: long-lived on the main
// window (showDialog), once per message (showMessage), or as a message the
// user can switch off for good (showDialogWithCheckBox). GUI thread only.

#include <QDialog>
#include <QSettings>
#include <memory>

namespace Ui {
class InfoDialog;
}

class InfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit InfoDialog(QWidget* parent = nullptr);
    ~InfoDialog() override;

    // A fresh box on parent for one modal run; blocks until it is closed.
    static void showMessage(const QString& text, QWidget* parent);

public slots:
    // While the box is open the text is replaced and the call returns at once.
    void showDialog(const QString& text);
    // Shows nothing once the user ticked "Do not show this message again".
    void showDialogWithCheckBox(const QString& text);

private:
    void run(const QString& text, bool withCheckBox);

    std::unique_ptr<Ui::InfoDialog> ui;
    std::unique_ptr<QSettings> settings;
};

// The key of the switch-off setting.
extern const QString infoDialogShowAtStartupKey;

#pragma once
// The About box: version, the maker's notice and contact, and the credits for
// the outside software the program uses. Made without parent and run
// modally by the tools menus. GUI thread only.

#include <QDialog>
#include <memory>

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    static QString supportMailAddress();

public slots:
    // The folder of the Qt libraries this program runs with; the link text
    // is not used.
    void openQtDirectory(const QString& link);

protected:
    // A press anywhere on the mail label starts a new mail.
    bool event(QEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> ui;
};

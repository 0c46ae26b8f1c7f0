#pragma once
// A yes/no question, run modally by its caller: accepted is Yes, rejected
// (also Escape) is No.

#include <QDialog>
#include <memory>

namespace Ui {
class QuestionDialog;
}

class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuestionDialog(QWidget* parent = nullptr);
    ~QuestionDialog() override;

    void setText(const QString& text);

private:
    std::unique_ptr<Ui::QuestionDialog> ui;
};

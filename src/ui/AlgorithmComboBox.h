#pragma once
// The panel's correction-mode box ("LENS +", "MOTION +").

#include <QComboBox>

class AlgorithmComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit AlgorithmComboBox(QWidget* parent = nullptr);

    void showPopup() override;
};

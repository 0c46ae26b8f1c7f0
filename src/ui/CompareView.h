#pragma once
// The whole original on the left and the whole result on the right, meeting
// at the divider while they are smaller than their halves.

#include "ui/ImagePairView.h"

class CompareView : public ImagePairView {
    Q_OBJECT
public:
    explicit CompareView(QWidget* parent = nullptr);
};

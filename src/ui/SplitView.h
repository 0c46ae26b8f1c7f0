#pragma once
// One picture: the original left of the divider, the result right of it,
// moved together.

#include "ui/ImagePairView.h"

class SplitView : public ImagePairView {
    Q_OBJECT
public:
    explicit SplitView(QWidget* parent = nullptr);
};

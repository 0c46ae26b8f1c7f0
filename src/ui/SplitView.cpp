/*
 * Sets up the shared image-pair view in its split arrangement.
 */
#include "ui/SplitView.h"

#include "ui/ImageWidget.h"

SplitView::SplitView(QWidget* parent) : ImagePairView(ImageWidget::Split, parent) {}

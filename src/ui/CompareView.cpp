/*
 * Passes the Compare kind to ImagePairView, which does all the work.
 */
#include "ui/CompareView.h"

#include "ui/ImageWidget.h"

CompareView::CompareView(QWidget* parent) : ImagePairView(ImageWidget::Compare, parent) {}

#pragma once
// Line edits without a frame, such as a table cell's in-place editor. Set on
// the projects table, the sharpness slider and field and the project-name
// dialog.

#include <QProxyStyle>

class TableProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    // A null base is the platform's default style.
    explicit TableProxyStyle(QStyle* base = nullptr);
    ~TableProxyStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

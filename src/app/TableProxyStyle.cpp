/*
 * Swallows the line edit's frame primitive and hands every other primitive to the base style.
 */
#include "app/TableProxyStyle.h"

TableProxyStyle::TableProxyStyle(QStyle* base) : QProxyStyle(base) {}

TableProxyStyle::~TableProxyStyle() = default;

void TableProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    // Returning without painting is what leaves the frame out.
    if (element == PE_FrameLineEdit) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

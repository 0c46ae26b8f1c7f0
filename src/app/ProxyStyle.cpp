/*
 * Answers the two button-shift metrics and the combo box popup hint with 0 and passes every other
 * question to QProxyStyle, which asks the base style.
 */
#include "app/ProxyStyle.h"

ProxyStyle::ProxyStyle(QStyle* base) : QProxyStyle(base) {}

ProxyStyle::~ProxyStyle() = default;

int ProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const
{
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

#pragma once
// The application style: pressed buttons do not shift their contents, and
// combo boxes open a plain list rather than a menu-style popup.

#include <QProxyStyle>

class ProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    // A null base is the platform's default style.
    explicit ProxyStyle(QStyle* base = nullptr);
    ~ProxyStyle() override;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

/*
 * Supplies fixed point sizes and an antialiased font that takes its family from the shared
 * constants.
 */
#include "core/Fonts.h"

#include "core/SharedConstants.h"

int defaultFontSize()
{
    return 8;
}

int largeFontSize()
{
    return 16;
}

int dialogFontSize()
{
    return 10;
}

int smallFontSize()
{
    return 7;
}

QFont uiFont()
{
    QFont font(fontFamilyClan, defaultFontSize());
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

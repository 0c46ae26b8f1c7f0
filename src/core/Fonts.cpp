#include "core/Fonts.h"

#include "core/SharedConstants.h"

int smallFontSize()
{
    return 7;
}

QFont uiFont()
{
    QFont font(fontFamilyClan, 8);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

#pragma once
// Fixed font sizes and the user-interface font; none depends on the screen.

#include <QFont>

// Points of small captions: settings panel, batch thumbnails, projects list.
int smallFontSize();
// Family "Clan", 8 points, antialiased.
QFont uiFont();

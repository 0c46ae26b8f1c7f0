#pragma once
// Fixed font sizes and the user-interface font; none depends on the screen.

#include <QFont>

// Points of the global style sheet and the batch status dialog.
int defaultFontSize();
// Points of the about dialog's title.
int largeFontSize();
// Points of the texts of the message and question dialogs.
int dialogFontSize();
// Points of small captions: settings panel, batch thumbnails, projects list.
int smallFontSize();
// Family "Clan", 8 points, antialiased.
QFont uiFont();

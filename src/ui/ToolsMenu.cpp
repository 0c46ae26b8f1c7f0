/*
 * Appends an About entry to the base tools menu and opens its dialog when chosen.
 */
#include "ui/ToolsMenu.h"

#include <QAction>
#include <QMenu>

#include "ui/AboutDialog.h"

ToolsMenu::ToolsMenu(QObject* parent) : BaseToolsMenu(parent) {}

QMenu* ToolsMenu::createMenu()
{
    // An existing menu is returned as it is; going on would add a second About and a second
    // connection.
    if (menu()) return menu();
    QMenu* built = BaseToolsMenu::createMenu();
    auto* about = new QAction(tr("About"), built);
    about->setData(static_cast<int>(About));
    built->addAction(about);
    connect(built, &QMenu::triggered, this, &ToolsMenu::menuHandler);
    return built;
}

void ToolsMenu::menuHandler(QAction* action)
{
    BaseToolsMenu::menuHandler(action);
    if (action && action->data().toInt() == About) {
        AboutDialog dialog;
        dialog.exec();
    }
}

/*
 * Builds the base menu and routes its triggered actions to the base handler; the unique connection
 * keeps the same menu from being connected twice.
 */
#include "photoshop/ToolsMenu.h"

#include <QMenu>

namespace filterplugin {

ToolsMenu::ToolsMenu(QObject* parent) : BaseToolsMenu(parent) {}

QMenu* ToolsMenu::createMenu()
{
    QMenu* built = BaseToolsMenu::createMenu();
    connect(built, &QMenu::triggered, this, &ToolsMenu::menuHandler, Qt::UniqueConnection);
    return built;
}

void ToolsMenu::menuHandler(QAction* action)
{
    BaseToolsMenu::menuHandler(action);
}

}  // namespace filterplugin

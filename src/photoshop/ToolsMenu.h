#pragma once
// The plug-in's tools menu: the base entries only; the host shows About
// through its own selector. GUI thread only.

#include "ui/BaseToolsMenu.h"

namespace filterplugin {

class ToolsMenu : public BaseToolsMenu {
    Q_OBJECT
public:
    explicit ToolsMenu(QObject* parent = nullptr);

    // The base menu, connected to menuHandler.
    QMenu* createMenu() override;

public slots:
    void menuHandler(QAction* action) override;
};

}  // namespace filterplugin

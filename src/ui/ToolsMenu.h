#pragma once
// The standalone program's and the external editor's tools menu: the base
// entries and "About". GUI thread only.

#include "ui/BaseToolsMenu.h"

class ToolsMenu : public BaseToolsMenu {
    Q_OBJECT
public:
    explicit ToolsMenu(QObject* parent = nullptr);

    // The base menu, "About" last, connected to menuHandler.
    QMenu* createMenu() override;

public slots:
    void menuHandler(QAction* action) override;

signals:
    // For the builder's message box; none of the menu's own commands sends it.
    void messageBoxRequested(const QString& text);
};

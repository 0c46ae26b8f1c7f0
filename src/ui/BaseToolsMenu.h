#pragma once
// The MENU button's drop-down: Opticount participation, the GPU switch (only
// when a GPU is available), the updater and the handbook. The front ends'
// menus derive from it and add their own entries. GUI thread only.
//
// The builder connects gpuStateChanged to the main window's GPU state before
// it calls createMenu, which already reports the flag once.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

class QAction;
class QMenu;

class BaseToolsMenu : public QObject {
    Q_OBJECT
public:
    // The action data selecting each command.
    enum Command { UseGpu = 1, Update = 2, Handbook = 3, Participate = 4, About = 5 };

    explicit BaseToolsMenu(QObject* parent = nullptr);
    ~BaseToolsMenu() override;

    // Builds the menu once; does not connect it to menuHandler.
    virtual QMenu* createMenu();
    QMenu* menu() const { return toolsMenu.get(); }

    // The flag lives in core beside the GPU switch; this class keeps no copy.
    static void setGpuAvailable(bool available);

    // The latest update run's thread while it lasts.
    QThread* updateThread() const { return lastUpdateThread; }

public slots:
    // Data the menu does not know is ignored.
    virtual void menuHandler(QAction* action);

signals:
    void gpuStateChanged(bool gpuInUse);

protected:
    void addGpuAction();
    void setGpuActionText(bool gpuInUse);
    void startUpdate();
    void openHandbook();
    void participate();

private:
    QAction* makeAction(const QString& text, Command command);

    std::unique_ptr<QMenu> toolsMenu;
    QAction* gpuAction = nullptr;
    // Deletes itself, with its updater, when its run ends.
    QPointer<QThread> lastUpdateThread;
};

#pragma once
// The interactive run's user interface: the standalone program's
// single-image window without batch, projects or destination folder, over
// the host image. Loads the host image (converting another RGB profile to
// the working sRGB one on the first spare thread) and wires SAVE to the
// write-back. GUI (host) thread only.

#include <QObject>
#include <QThread>
#include <memory>

#include "app/UIContext.h"
#include "platform/HostFilterInterface.h"

class ICCHandler;
class MainWindow;
class QMenu;
class SelectionHandler;
class SingleImageUIBuilder;
class ViewModeSwitchController;

namespace filterplugin {

class HostIOLoader;
class ICCApplyingDialog;
class ImageSubmitter;
class ToolsMenu;

class UIBuilder : public QObject {
    Q_OBJECT
public:
    UIBuilder(std::shared_ptr<UIContext> context, FilterRecord* record, QObject* parent = nullptr);
    ~UIBuilder() override;

    // Wires and loads the host image; the host's UIStatus passes.
    void build();

    bool isWrittenBack() const;
    MainWindow* mainWindow() const { return window.get(); }

public slots:
    void initImage();

private:
    void loadHostImage();

    std::shared_ptr<UIContext> context;
    std::shared_ptr<MainWindow> window;
    std::shared_ptr<SelectionHandler> selectionHandler;
    std::unique_ptr<SingleImageUIBuilder> singleImageBuilder;
    std::shared_ptr<ViewModeSwitchController> viewModeSwitchController;
    ToolsMenu* toolsMenu = nullptr;
    QMenu* menu = nullptr;
    // The host image as read, before any colour conversion.
    std::shared_ptr<ThreadSafeImage> hostImage;
    std::shared_ptr<ImageSubmitter> submitter;
    std::shared_ptr<HostIOLoader> hostLoader;
    std::shared_ptr<ICCHandler> loadHandler;
    ICCApplyingDialog* waitDialog = nullptr;
};

}  // namespace filterplugin

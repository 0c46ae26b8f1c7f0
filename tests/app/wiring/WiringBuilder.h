#pragma once
// The test builder of the wiring tests: the smallest builder over the
// application core that shows the single-image user interface. Like the
// program's builder it owns the main window, the view-mode controller and
// the single-image wiring, and connects what the core's controllers need
// (task parameters, end of tasks, saving, CANCEL on and off) before the
// single-image wiring runs the start-up step. GUI thread only.

#include <memory>

#include "app/CoreWindowBuilder.h"

class MainWindow;
class SingleImageUIBuilder;
class ViewModeSwitchController;

class WiringBuilder : public CoreWindowBuilder {
    Q_OBJECT
public:
    explicit WiringBuilder(std::shared_ptr<UIContext> context, QObject* parent = nullptr);
    ~WiringBuilder() override;

    void build() override;

    const std::shared_ptr<MainWindow>& mainWindow() const { return window; }
    const std::shared_ptr<ViewModeSwitchController>& viewModes() const { return modes; }
    const std::shared_ptr<SelectionHandler>& selection() const { return selectionHandler; }
    const UIContext& core() const { return *context; }

private:
    std::shared_ptr<MainWindow> window;
    std::shared_ptr<ViewModeSwitchController> modes;
    std::unique_ptr<SingleImageUIBuilder> singleImage;
};

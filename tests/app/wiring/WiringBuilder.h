#pragma once
// The test builder of the wiring tests: the program's own user-interface
// builder, which owns the main window, the view-mode controller and the
// single-image wiring, with what the tests reach of it. GUI thread only.

#include <memory>

#include "ui/standalone/UIBuilder.h"

class WiringBuilder : public standalone::UIBuilder {
    Q_OBJECT
public:
    explicit WiringBuilder(std::shared_ptr<UIContext> context, QObject* parent = nullptr);
    ~WiringBuilder() override;

    ViewModeSwitchController* viewModes() const { return viewModeSwitchController(); }
    SelectionHandler* selection() const { return selectionHandler(); }
    const UIContext& core() const { return *context; }
};

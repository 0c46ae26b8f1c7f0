#pragma once
// The smallest user-interface builder the program can start with: a plain
// window over the processing side, in batch mode, with the wiring the
// settings model and the controllers need and the window's close sequence.
// GUI thread only.

#include <QObject>
#include <QWidget>
#include <memory>

#include "app/UIContext.h"

class SelectionHandler;

// A plain top-level window; closing it emits exit() first.
class CoreWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void exit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closing = false;
};

class CoreWindowBuilder : public QObject {
    Q_OBJECT
public:
    // Creates the settings model and stores it in the context.
    explicit CoreWindowBuilder(std::shared_ptr<UIContext> context, QObject* parent = nullptr);
    ~CoreWindowBuilder() override;

    // After the core has started: wires, reads the settings and shows the window.
    virtual void build();

protected:
    // The window's close: stops both workers, waits for the threads while
    // events go on, then stores the geometry and the global settings.
    void closeSequence();

    std::shared_ptr<UIContext> context;
    std::shared_ptr<SelectionHandler> selectionHandler;
    std::unique_ptr<CoreWindow> window;
};

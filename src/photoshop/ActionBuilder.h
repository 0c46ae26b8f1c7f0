#pragma once
// The scripted run's objects: the host image loaded as the one current image
// (converted to the working sRGB profile when it carries another RGB
// profile), the end of processing wired to the write-back and the close, and
// error texts routed to an information box. No main window. GUI (host)
// thread only.

#include <QObject>
#include <memory>

#include "app/UIContext.h"
#include "platform/HostFilterInterface.h"

class InfoDialog;
class SelectionHandler;

namespace filterplugin {

class HostIOLoader;
class ImageSubmitter;

class ActionBuilder : public QObject {
    Q_OBJECT
public:
    ActionBuilder(std::shared_ptr<UIContext> context, FilterRecord* record, QObject* parent = nullptr);
    ~ActionBuilder() override;

    // Wires and loads the host image; the host's UIStatus passes.
    void build();

    // Only a write-back the host took counts: a failed or cancelled run
    // writes nothing.
    bool isWrittenBack() const;

signals:
    // The workers are to stop.
    void exit();

public slots:
    void saveChangesAndExit();

private:
    void loadHostImage();

    std::shared_ptr<UIContext> context;
    std::shared_ptr<SelectionHandler> selectionHandler;
    std::shared_ptr<ImageSubmitter> submitter;
    std::shared_ptr<HostIOLoader> hostLoader;
    std::unique_ptr<InfoDialog> infoDialog;
    bool finished = false;
};

}  // namespace filterplugin

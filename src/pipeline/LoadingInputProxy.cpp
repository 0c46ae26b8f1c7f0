/*
 * Forwards image and thumbnail reads to one loader chosen by name from a table. A loader must be
 * added before it can be selected, and selected before either read.
 */
#include "pipeline/LoadingInputProxy.h"

#include "pipeline/ProxyError.h"

void LoadingInputProxy::addLoader(const QString& name, std::shared_ptr<IIOLoader> loader)
{
    loaders.insert(name, std::move(loader));
}

void LoadingInputProxy::setStorageType(const QString& name)
{
    auto found = loaders.constFind(name);
    if (found == loaders.constEnd()) throw proxyError("LoadingInputProxy", "Requested image loader is not initialized");
    // Holds the loader itself, so replacing its table entry later has no effect until the name is
    // selected again.
    active = found.value();
}

ProcessingImage LoadingInputProxy::load(const QString& path)
{
    if (!active) throw proxyError("LoadingInputProxy", "No active image loader is set");
    return active->load(path);
}

QImage LoadingInputProxy::loadThumbnail(const QString& path, QSize* imageSize, QString* description)
{
    if (!active) throw proxyError("LoadingInputProxy", "No active image loader is set");
    return active->loadThumbnail(path, imageSize, description);
}

/*
 * Routes each image to the savers chosen by storage-type name. setStorageTypes() resolves names
 * through the table that addSaver() fills, so a saver must be entered before its name is chosen.
 */
#include "pipeline/ProcessingOutputProxy.h"

#include "pipeline/ProxyError.h"

void ProcessingOutputProxy::addSaver(const QString& name, std::shared_ptr<IIOSaver> saver)
{
    savers.insert(name, std::move(saver));
}

void ProcessingOutputProxy::setStorageTypes(const QStringList& storageTypes)
{
    std::lock_guard lock(selection);
    active.clear();
    for (const QString& name : storageTypes) {
        auto found = savers.constFind(name);
        if (found == savers.constEnd())
            throw proxyError("ProcessingOutputProxy", "Requested image saver is not initialized");
        active.push_back(found.value());
    }
}

bool ProcessingOutputProxy::save(const ProcessingImage& image, const QString& path)
{
    // Copied under the lock and used outside it, so a slow save does not block setStorageTypes();
    // a list replaced meanwhile counts from the next call.
    std::vector<std::shared_ptr<IIOSaver>> chosen;
    {
        std::lock_guard lock(selection);
        chosen = active;
    }
    if (chosen.empty()) throw proxyError("ProcessingOutputProxy", "No active image saver is set");
    for (const std::shared_ptr<IIOSaver>& saver : chosen)
        // An empty entry ("NULL") keeps nothing and cannot fail.
        if (saver && saver->save(image, path)) return true;
    return false;
}

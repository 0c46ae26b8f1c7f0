/*
 * Reads a task's image through the loader selected by name. The lock covers only the active
 * pointer, not the table, which must be complete before the threads share this object.
 */
#include "pipeline/ProcessingInputProxy.h"

#include "pipeline/ProxyError.h"

void ProcessingInputProxy::addLoader(const QString& name, std::shared_ptr<IIOLoader> loader)
{
    loaders.insert(name, std::move(loader));
}

void ProcessingInputProxy::setStorageType(const QString& storageType)
{
    auto found = loaders.constFind(storageType);
    if (found == loaders.constEnd())
        throw proxyError("ProcessingInputProxy", "Requested image loader is not initialized");
    std::lock_guard lock(selection);
    active = found.value();
}

ProcessingImage ProcessingInputProxy::load(const ProcessingTask& task)
{
    std::shared_ptr<IIOLoader> loader;
    {
        // Held just for the pointer copy, so a long load does not block setStorageType; the copy
        // keeps this loader alive if the selection changes meanwhile.
        std::lock_guard lock(selection);
        loader = active;
    }
    if (!loader) throw proxyError("ProcessingInputProxy", "No active image loader is set");
    return loader->load(task.inputPath);
}

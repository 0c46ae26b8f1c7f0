/*
 * Launches the updater, either at once or only after its check finds an update, then signals the
 * end.
 */
#include "core/AutoUpdate.h"

#include "core/UpdaterLauncher.h"

AutoUpdate::AutoUpdate(QObject* parent) : QObject(parent), launcher(std::make_unique<UpdaterLauncher>()) {}

// Defined here, where UpdaterLauncher is complete, as unique_ptr needs in order to delete it.
AutoUpdate::~AutoUpdate() = default;

void AutoUpdate::installUpdates()
{
    launcher->launchUpdater();
    emit finishedUpdating();
}

void AutoUpdate::update()
{
    if (!launcher->checkForUpdates()) return;
    launcher->launchUpdater();
    emit finishedUpdating();
}

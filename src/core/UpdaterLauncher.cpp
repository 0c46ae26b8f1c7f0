#include "core/UpdaterLauncher.h"

#include "core/Paths.h"
#include "platform/ProcessStart.h"

namespace {

constexpr int updateAvailable = 2;
constexpr int checkTimeoutMs = 5000;

}  // namespace

// sharedFolder() is always absolute, so an unset COMMONPROGRAMFILES never
// makes the updater a file of the current folder.
UpdaterLauncher::UpdaterLauncher() : updaterPath(sharedFolder() + "wyUpdate") {}

bool UpdaterLauncher::checkForUpdates() const
{
    const ProcessOutcome outcome = runProcess(updaterPath, {"/quickcheck", "/justcheck", "/noerr"}, checkTimeoutMs);
    return outcome.exited && outcome.exitCode == updateAvailable;
}

void UpdaterLauncher::launchUpdater() const
{
    startDetached(updaterPath, {});
}

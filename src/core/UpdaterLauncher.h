#pragma once
// Starts the outside updater, "wyUpdate" in the shared folder: silently, to
// ask whether an update exists, or normally, so that its own window guides
// the user. How it finds and installs an update is its own business.

#include <string>

class UpdaterLauncher {
public:
    // The path is fixed here, from the shared folder as it is now.
    UpdaterLauncher();

    // True when the silent check exits with code 2 within 5000 ms. A check
    // still running then answers false and is left running.
    bool checkForUpdates() const;
    // Starts the updater without arguments and returns without waiting; a
    // missing updater is not reported.
    void launchUpdater() const;

    const std::string& path() const { return updaterPath; }

private:
    const std::string updaterPath;
};

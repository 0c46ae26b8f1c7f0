#pragma once
// The user's settings store, opened the one way every reader and writer must
// use: Qt's native format of the current user, organisation "Deblur",
// application "Velkaro+". A store opened under other names is another file,
// and what the settings panel or the participation dialog saved is not seen.
//
// Each call opens its own QSettings: one per thread, as Qt requires.

#include <QSettings>
#include <memory>

std::unique_ptr<QSettings> openSettingsStore();

/*
 * Hands the caller sole ownership of a store opened with fixed names.
 */
#include "core/SettingsStore.h"

std::unique_ptr<QSettings> openSettingsStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Deblur"),
                                       QStringLiteral("Velkaro+"));
}

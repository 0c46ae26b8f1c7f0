// The module's one export; the version script hides every other symbol.

#include "photoshop/FilterEntry.h"

extern "C" __attribute__((visibility("default"))) void PluginMain(std::int16_t selector, FilterRecord* record,
                                                                  std::intptr_t* data, std::int16_t* result)
{
    filterplugin::pluginMain(selector, record, data, result);
}

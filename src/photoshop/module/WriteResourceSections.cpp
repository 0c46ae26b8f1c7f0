// Writes the plug-in's PiPL and AETE as a source of two constant arrays in
// sections of their own (".pipl" and ".aete"), so a host reads them from
// the module file without loading it. Run at build time.

#include <cstdio>
#include <fstream>
#include <vector>

#include "photoshop/PluginResources.h"

namespace {

void writeArray(std::ofstream& out, const char* section, const char* name, const std::vector<std::uint8_t>& bytes)
{
    out << "__attribute__((section(\"" << section << "\"), used)) extern const unsigned char " << name << "["
        << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) out << (i % 16 ? " " : "\n    ") << int(bytes[i]) << ",";
    out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "// Generated from PluginResources at build time.\n";
    writeArray(out, ".pipl", "velkaroFilterPipl", filterplugin::piplResource());
    writeArray(out, ".aete", "velkaroFilterAete", filterplugin::aeteResource());
    return out ? 0 : 1;
}

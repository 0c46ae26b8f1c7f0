// Opens every name of the resource bundle in the first statement of main:
// the bundle must be registered before main runs.

#include <QFile>
#include <cstdio>
#include <iterator>

#include "BundleNames.h"

namespace {

int countUnreadable()
{
    int unreadable = 0;
    for (const char* name : bundle::names) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
            std::fprintf(stderr, "cannot open %s\n", name);
            ++unreadable;
        }
    }
    return unreadable;
}

}  // namespace

int main()
{
    const int unreadable = countUnreadable();
    std::printf("%d of %zu names unreadable\n", unreadable, std::size(bundle::names));
    return unreadable == 0 ? 0 : 1;
}

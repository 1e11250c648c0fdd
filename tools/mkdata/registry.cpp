// Generator registry.
#include "tools/mkdata/registry.h"

namespace mkdata {

// A function-local static exists before the first Register constructor runs, whatever order the
// translation units are initialised in.
std::vector<GeneratorEntry>& generators()
{
    static std::vector<GeneratorEntry> all;
    return all;
}

Register::Register(std::string name, int order, Generator run)
{
    generators().push_back({std::move(name), order, std::move(run)});
}

} // namespace mkdata

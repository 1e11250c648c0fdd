// One field of /proc/self/status in kB (VmHWM:, VmRSS:), 0 when it is not there.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

inline long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// Path helpers shared by every loader.
#include "platform/core/data_path.h"

#include <unistd.h>

namespace platform {

std::string dataPath(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool isSafeResourceName(const std::string& name)
{
    if (name.empty() || name.size() > 48)
        return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok)
            return false;
    }
    return name.find("..") == std::string::npos;
}

bool fileExists(const std::string& path) { return ::access(dataPath(path).c_str(), F_OK) == 0; }

} // namespace platform

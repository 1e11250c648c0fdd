// Path helpers shared by every loader.
#include "platform/core/data_path.h"

#include <filesystem>
#include <system_error>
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

bool enterDataFolder(const char* argv0, std::string& lookedAt)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory("data", ec))
        return true;
    fs::path here = fs::current_path(ec);
    lookedAt = (here / "data").string();
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = fs::absolute(argv0 ? argv0 : "", ec);
    fs::path dir = exe.parent_path();
    if (dir.empty() || dir == here)
        return false;
    lookedAt += ", " + (dir / "data").string();
    if (!fs::is_directory(dir / "data", ec))
        return false;
    fs::current_path(dir, ec);
    return !ec;
}

} // namespace platform

// Path helpers shared by every loader.
#include "platform/core/data_path.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace platform {

// Only separators change; nothing else is normalised. Example: "img\\splash.png" becomes
// "img/splash.png".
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
    // Single dots pass, but ".." anywhere fails, so "a..b" is rejected.
    return name.find("..") == std::string::npos;
}

bool fileExists(const std::string& path) { return ::access(dataPath(path).c_str(), F_OK) == 0; }

// Errors are absorbed by ec, so an unreadable path counts the same as a missing file.
bool holdsGameData(const std::filesystem::path& dataDir)
{
    std::error_code ec;
    for (const char* needed : {"img/splash.png", "polices/arialbd.ttf", "model/base.mdl"})
        if (!std::filesystem::is_regular_file(dataDir / needed, ec))
            return false;
    return true;
}

DataFolderChoice chooseDataFolder(const std::filesystem::path& workingDir, const std::filesystem::path& programDir)
{
    if (holdsGameData(workingDir / "data"))
        return DataFolderChoice::WorkingFolder;
    std::error_code ec;
    // When equivalence cannot be determined, sameFolder is false and the program's folder is still
    // checked.
    bool sameFolder = !programDir.empty() && std::filesystem::equivalent(workingDir, programDir, ec);
    if (!programDir.empty() && !sameFolder && holdsGameData(programDir / "data"))
        return DataFolderChoice::ProgramFolder;
    return DataFolderChoice::None;
}

bool enterDataFolder(const char* argv0, std::string& lookedAt)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    // On failure, argv0 made absolute against the current folder stands in for the program path.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        exe = fs::absolute(argv0 ? argv0 : "", ec);
    fs::path dir = exe.parent_path();
    switch (chooseDataFolder(here, dir)) {
    case DataFolderChoice::WorkingFolder:
        return true;
    case DataFolderChoice::ProgramFolder:
        // If the working folder cannot be changed, the code falls through and reports the folders
        // it tried.
        fs::current_path(dir, ec);
        if (!ec)
            return true;
        break;
    case DataFolderChoice::None:
        break;
    }
    lookedAt = (here / "data").string();
    // The program's folder is listed only when it differs from the working folder.
    if (!dir.empty() && dir != here)
        lookedAt += ", " + (dir / "data").string();
    return false;
}

} // namespace platform

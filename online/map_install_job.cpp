// The map package install on its own thread, its result handed to the frame through an atomic flag.
#include "online/map_install_job.h"

#include <filesystem>

MapInstallJob::~MapInstallJob()
{
    // Raised first so that a running install stops at its next check, and the join below does not
    // wait for the whole unpacking.
    cancel_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool MapInstallJob::start(const std::string& packagePath, const std::string& mapName, const std::string& mapDir,
                          const std::string& bspMd5, const std::string& wadMd5)
{
    // A joinable thread is one whose result has not been taken yet; assigning a new thread to it
    // would call std::terminate.
    if (thread_.joinable())
        return false;
    MapInstallOptions o = options;
    o.bspMd5 = bspMd5;
    o.wadMd5 = wadMd5;
    o.cancel = &cancel_;
    cancel_ = false;
    done_ = false;
    thread_ = std::thread([this, packagePath, mapName, mapDir, o] {
        MapInstallResult r = installMapPackage(packagePath, mapName, mapDir, o);
        std::error_code ec;
        std::filesystem::remove(packagePath, ec);
        // Written before the release store of done_, so a take() whose acquire load sees true also
        // sees this result.
        result_ = r;
        done_.store(true, std::memory_order_release);
    });
    return true;
}

std::optional<MapInstallResult> MapInstallJob::take()
{
    if (!thread_.joinable() || !done_.load(std::memory_order_acquire))
        return std::nullopt;
    thread_.join();
    return result_;
}

std::string packageMapName(const std::string& packagePath)
{
    std::filesystem::path p(packagePath);
    // "maps/.de_x.exe" gives the stem ".de_x", then "de_x" once the leading dot is dropped.
    if (p.extension() != ".exe")
        return "";
    std::string stem = p.stem().string();
    if (!stem.empty() && stem[0] == '.')
        stem.erase(0, 1);
    return stem;
}

// A downloaded map package installed on a worker thread, so the frame never waits on the unpacking; the
// frame polls for the result. The thread is joined before the job is freed (a running install is stopped).
#pragma once

#include "online/map_installer.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

class MapInstallJob {
public:
    MapInstallJob() = default;
    ~MapInstallJob();
    MapInstallJob(const MapInstallJob&) = delete;
    MapInstallJob& operator=(const MapInstallJob&) = delete;

    // The options every install starts from (caps; tests add a placeFile hook); start() adds the digests.
    MapInstallOptions options;

    // Installs the package at packagePath for mapName into mapDir, then removes the package whatever the
    // outcome. False (nothing started) while a previous install has not been taken.
    bool start(const std::string& packagePath, const std::string& mapName, const std::string& mapDir,
               const std::string& bspMd5, const std::string& wadMd5);
    // True from start() until take() returned the result.
    bool busy() const { return thread_.joinable(); }
    // The result once the worker is done (the thread is joined and the job free again); nothing before.
    std::optional<MapInstallResult> take();

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    MapInstallResult result_ = MapInstallResult::Empty; // written by the worker before done_
};

// The map a package path names: "<dir>/.<map>.exe" or "<dir>/<map>.exe" gives <map>; anything else "".
std::string packageMapName(const std::string& packagePath);

// The Engine's side of the downloader: starting downloads, the per-frame step, the progress panel,
// the local-file checks and the map installer.
#include "core/engine.h"

#include "core/cmp3.h"
#include "core/draw_2d.h"
#include "core/text_renderer.h"
#include "online/chat_client.h"
#include "online/download_list.h"
#include "online/downloader.h"
#include "online/map_install_job.h"
#include "online/map_installer.h"
#include "online/text_fields.h"
#include "platform/core/data_path.h"
#include "ui/cchat.h"

#include <SFML/OpenGL.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {
// Names from peers and services become paths and URLs only once checked; the fields take them whole.
bool fits(const std::string& text, std::size_t capacity) { return text.size() < capacity; }
} // namespace

namespace {

template <std::size_t N> std::string fieldText(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }

// The catalogue's digests of a map's BSP and WAD files (the first entry of that name), empty when the
// catalogue has no such entry or gives none.
std::pair<std::string, std::string> catalogueDigests(const DownloadList* list, const std::string& map)
{
    if (!list)
        return {};
    for (int i = 0; i < list->count && i < DownloadList::kCapacity; ++i) {
        const DownloadEntry& e = list->entries[i];
        if (fieldText(e.name) == map)
            return {fieldText(e.bspMd5), fieldText(e.wadMd5)};
    }
    return {};
}

// Queues one download once its name and host are safe and its request path fits; a download under way
// is never replaced.
bool queueDownload(Engine& e, const std::string& name, const std::string& host, const std::string& remote,
                   const std::string& local, DownloadKind kind)
{
    if (e.downloadState != DownloadState::Idle || !platform::isSafeResourceName(name) || !isSafeDownloadHost(host) ||
        !fits(remote, sizeof e.downloadRemotePath))
        return false;
    copyField(e.downloadHost, host);
    copyField(e.downloadRemotePath, remote);
    copyField(e.downloadLocalPath, local);
    e.downloadKind = kind;
    e.downloadState = DownloadState::Connect;
    return true;
}

} // namespace

bool Engine::startMapDownload(const char* map, const char* host)
{
    std::string name = map ? map : "";
    // The package lives under data/ in a hidden name only until it is installed or refused.
    return queueDownload(*this, name, host ? host : "", "vantorelle/map150/" + name + ".exe", "data/." + name + ".exe",
                         DownloadKind::MapInstaller);
}

bool Engine::startTrackDownload(const char* track, const char* host, bool hotKey)
{
    std::string name = track ? track : "";
    // The hot key's path starts with a slash, so its request line has two after the host.
    return queueDownload(*this, name, host ? host : "", std::string(hotKey ? "/" : "") + "vantorelle/mp3/" + name + ".mp3",
                         "data/mp3/" + name + ".mp3", DownloadKind::Music);
}

int32_t Engine::downloadPercent() const
{
    if (downloadState != DownloadState::Receive || downloadLength <= 0)
        return 100;
    return int32_t(int64_t(downloadReceived) * 100 / downloadLength);
}

void Engine::downloadStep()
{
    if (downloadState == DownloadState::Idle)
        return;
    // A map package being installed: the panel says Finish until the worker's result is in.
    if (mapInstall && mapInstall->busy()) {
        if (std::optional<MapInstallResult> r = mapInstall->take()) {
            if (*r != MapInstallResult::Installed) {
                std::fprintf(stderr, "map package refused (%d)\n", int(*r));
                // Nothing was installed: the player learns why the map is still missing.
                if (messagePanel)
                    messagePanel->add("Map " + packageMapName(downloadLocalPath) + " refusee (" +
                                          mapInstallResultText(*r) + ") : rien n'a ete installe",
                                      1);
            }
            downloadState = *r == MapInstallResult::Installed ? DownloadState::Idle : DownloadState::Error;
            if (downloader)
                downloader->state = downloadState;
        }
        return;
    }
    if (!downloader)
        downloader = std::make_unique<Downloader>();
    Downloader& d = *downloader;
    // A caller set Connect (or stopped the download by hand): the transfer follows the fields.
    if (downloadState == DownloadState::Connect && d.state == DownloadState::Idle)
        d.start(downloadKind, downloadHost, downloadRemotePath, downloadLocalPath);
    else if (downloadState != d.state)
        d.state = downloadState;

    Downloader::Events ev = d.step();
    downloadState = d.state;
    downloadLength = d.length;
    downloadReceived = d.received;
    if (!ev.chatLine.empty())
        sendPublicChat(ev.chatLine);
    if (!ev.completed)
        return;

    if (downloadKind == DownloadKind::Music) {
        if (musicList && currentTrack >= 0 && currentTrack < DownloadList::kCapacity && messagePanel) {
            const DownloadEntry& t = musicList->entries[currentTrack];
            messagePanel->add(std::string(t.name) + " " + t.comment, 2);
        }
        if (music) {
            music->stop();
            if (config.musicOn && musicList && currentTrack >= 0 && currentTrack < DownloadList::kCapacity)
                music->playTrack(musicList->entries[currentTrack].name);
        }
        return;
    }
    // The install runs off the frame; the menu, waiting for Idle, sees the map once it is in.
    const std::string map = packageMapName(downloadLocalPath);
    if (!mapInstall)
        mapInstall = std::make_shared<MapInstallJob>();
    const auto [bspMd5, wadMd5] = catalogueDigests(mapList.get(), map);
    if (map.empty() || !mapInstall->start(downloadLocalPath, map, "data/map", bspMd5, wadMd5)) {
        std::error_code ec;
        std::filesystem::remove(downloadLocalPath, ec);
        downloadState = d.state = DownloadState::Error;
        return;
    }
    downloadState = d.state = DownloadState::Finish;
}

bool Engine::runInstaller(const char* path)
{
    const std::string package = path ? path : "";
    const std::string map = packageMapName(package);
    if (map.empty())
        return false;
    const auto [bspMd5, wadMd5] = catalogueDigests(mapList.get(), map);
    MapInstallOptions options;
    options.bspMd5 = bspMd5;
    options.wadMd5 = wadMd5;
    MapInstallResult r = installMapPackage(package, map, "data/map", options);
    std::error_code ec;
    std::filesystem::remove(package, ec);
    if (r != MapInstallResult::Installed)
        std::fprintf(stderr, "map package %s refused (%d)\n", map.c_str(), int(r));
    return r == MapInstallResult::Installed;
}

namespace {
bool opens(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return f.is_open();
}
// A missing name counts as present; a name that may not become a path is never fetched either.
bool hasLocal(const char* name, const char* folder, const char* suffix)
{
    if (!name || !*name)
        return true;
    if (!platform::isSafeResourceName(name))
        return true;
    return opens(std::string(folder) + name + suffix);
}
} // namespace

bool Engine::hasLocalTrack(const char* name) { return hasLocal(name, "data/mp3/", ".mp3"); }
bool Engine::hasLocalMapImage(const char* name) { return hasLocal(name, "data/map/", ".bmp"); }
bool Engine::hasLocalMapWad(const char* name) { return hasLocal(name, "data/map/", ".wad"); }

void Engine::drawDownloadProgress()
{
    if (downloadState == DownloadState::Idle)
        return;
    const int x = width / 4, y = height / 5;
    const int percent = downloadPercent();
    char text[200] = "";
    switch (downloadState) {
    case DownloadState::Connect: std::snprintf(text, sizeof text, "CONNEXION"); break;
    case DownloadState::Receive:
        if (downloadKind == DownloadKind::MapInstaller)
            std::snprintf(text, sizeof text, "MAP: %s %i/100", mapName, percent);
        else if (musicList && currentTrack >= 0 && currentTrack < DownloadList::kCapacity)
            std::snprintf(text, sizeof text, "MP3: %s %i/100", musicList->entries[currentTrack].name, percent);
        break;
    case DownloadState::Finish: std::snprintf(text, sizeof text, "DECONNEXION"); break;
    case DownloadState::Error: std::snprintf(text, sizeof text, "ERREUR CONNEXION"); break;
    case DownloadState::Idle: break;
    }
    begin2D();
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.7f, 0.4f, 0.5f, 0.7f);
    if (fonts[0])
        fonts[0]->draw(x, y, text, 255, 255, 255, 255);
    glDisable(GL_TEXTURE_2D);
    drawTranslucentPanel(float(x), float(y - 16), float(x + 2 * x * percent / 100), float(y + 32));
    glDisable(GL_BLEND);
    end2D();
}

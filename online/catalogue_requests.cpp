// Map and music catalogues: from the service, or from the local folders when offline.
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/text_fields.h"
#include "online/web_client.h"

#include "platform/core/error_sink.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

int WebClient::get_map(DownloadList& list, const PlayerProfile& profile) { return readCatalogue(list, profile, true); }

int WebClient::get_mp3(DownloadList& list, const PlayerProfile& profile) { return readCatalogue(list, profile, false); }

int WebClient::readCatalogue(DownloadList& list, const PlayerProfile& profile, bool maps)
{
    list.count = 0;
    if (offline.load()) {
        if (maps)
            scanFolder(list, "map", ".wad", true);
        else
            scanFolder(list, "mp3", ".mp3", false);
        return 0;
    }
    std::string params = "LENUM=" + std::to_string(profile.id) + "&LEPASS=" + profile.password + "&LESOFT=2";
    Reply reply = sendRequest(buildRequestUrl(maps ? "get_map" : "get_mp3", params));
    if (!reply.received)
        return 0;
    if (!reply.root) {
        platform::messageBox(kServiceErrorCaption, kServiceErrorText);
        return 0;
    }
    // The reader's ReplyRead is ignored; the catalogue readers only ever return Complete.
    if (maps)
        readMapList(*reply.root, list);
    else
        readMusicList(*reply.root, list);
    return 0;
}

// Lists the files of dataDir/folder ending in suffix (exactly: those are the names the game opens), in
// name order, up to the list's capacity. Names that do not fit the entry are left out.
void WebClient::scanFolder(DownloadList& list, const char* folder, const char* suffix, bool maps)
{
    std::vector<std::string> names;
    std::error_code ec;
    const std::string sfx = suffix;
    // With the error_code overload, a missing or unreadable folder gives an empty list instead of
    // throwing.
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(dataDir) / folder, ec)) {
        std::string file = e.path().filename().string();
        std::error_code fec;
        // The file name must be longer than the suffix, so a file named only ".wad" is skipped; an
        // error from is_regular_file counts as not regular.
        if (file.size() <= sfx.size() || file.compare(file.size() - sfx.size(), sfx.size(), sfx) != 0 ||
            !e.is_regular_file(fec))
            continue;
        std::string name = file.substr(0, file.size() - sfx.size());
        // The name must leave room for its terminator in DownloadEntry::name.
        if (name.size() < sizeof(DownloadEntry::name))
            names.push_back(std::move(name));
    }
    // Sorting happens after filtering, so the capacity cut keeps the alphabetically first names.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (list.count >= DownloadList::kCapacity)
            break;
        DownloadEntry& e = list.entries[list.count];
        copyField(e.name, name);
        e.comment[0] = '\0';
        e.host[0] = '\0';
        // Only map entries clear the MD5 fields; id is not touched, so an entry keeps the slot's
        // earlier id.
        if (maps) {
            e.bspMd5[0] = '\0';
            e.wadMd5[0] = '\0';
        }
        ++list.count;
    }
}

int WebClient::set_mp3(const PlayerProfile& profile, int32_t trackId)
{
    return sendUnread("set_mp3", "LENUM=" + std::to_string(profile.id) + "&LEPASS=" + profile.password +
                                     "&IDMP3=" + std::to_string(trackId));
}

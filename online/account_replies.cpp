// Reply readers, kept apart from the transport so the fuzz target and the tests reach them directly.
#include "online/account_replies.h"

#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/text_fields.h"
#include "platform/core/text_number.h"
#include "platform/core/data_path.h"

#include <cstdio>
#include <mutex>
#include <string>

using platform::XmlNode;

namespace {

// There are 49 stars; the SCROLL banner puts one copy on each side of the text, which takes 98
// bytes of the field.
const char kBannerStars[] = "*************************************************"; // 49

// %.60s logs at most 60 characters of the refused name.
void logRefusedName(const char* what, const std::string& name)
{
    std::fprintf(stderr, "account service: %s name refused (not a safe file name): %.60s\n", what, name.c_str());
}

} // namespace

// Only direct children are read; a later ID_PLAYER overwrites an earlier one, and the result is 0
// when there is none.
int32_t readAccountId(const XmlNode& root)
{
    int32_t id = 0;
    for (const XmlNode& c : root.children)
        if (c.element && c.name == "ID_PLAYER")
            id = atoiSaturated(c.text());
    return id;
}

// Elements are applied to the profile as they are met, so an early return leaves the earlier
// children applied. Only an ERROR whose text is not exactly "0" refuses, and a later ERROR "0"
// does not undo it.
LoginResult applyLoginReply(const XmlNode& root, PlayerProfile& p, char* chatHost, std::size_t chatHostSize,
                            ReplyRead& read)
{
    read = ReplyRead::Complete;
    LoginResult result = LoginResult::Accepted;
    for (const XmlNode& c : root.children) {
        if (!c.element)
            continue;
        const std::string& n = c.name;
        if (n == "NAME") {
            copyField(p.name, c.text());
        } else if (n == "ERROR") {
            // The text is compared exactly, so "00" or " 0" also count as a refusal.
            if (c.text() != "0")
                result = LoginResult::Refused;
        } else if (n == "MP3") {
            const std::string* id = c.attribute("ID");
            // An MP3 without ID stops the read with ReadError and Refused; the children after it
            // are not read.
            if (!id) {
                read = ReplyRead::ReadError;
                return LoginResult::Refused;
            }
            // trackId is set even when the track name below is refused, and that name then keeps
            // its previous value.
            p.trackId = atoiSaturated(*id);
            std::string track = c.text();
            if (platform::isSafeResourceName(track) && track.size() < sizeof(p.trackName))
                copyField(p.trackName, track);
            else
                logRefusedName("track", track);
        } else if (n == "MODEL") {
            // read by the original client, used by nothing
        } else if (n == "IS_OP") {
            // Only exactly 1 sets the flag; any other number clears it.
            p.isOperator = atoiSaturated(c.text()) == 1;
        } else if (n == "VALIDE") {
            p.validated = atoiSaturated(c.text()) == 1;
        } else if (n == "MSG1") {
            copyField(p.message1, c.text());
        } else if (n == "MSG2") {
            copyField(p.message2, c.text());
        } else if (n == "MSG3") {
            copyField(p.message3, c.text());
        } else if (n == "MSG4") {
            copyField(p.message4, c.text());
        } else if (n == "SCORE") {
            p.score = atoiSaturated(c.text());
        } else if (n == "SCROLL") {
            // The text is cut so that both runs of asterisks always fit.
            std::string text = c.text();
            // The room left for the text is the field minus its terminator minus both runs of
            // stars. For a 200-byte banner: 200 - 1 - 98 = 101, so a 150-character text is cut to
            // 101 and the 199-character result fits.
            std::size_t room = sizeof(p.banner) - 1 - 2 * (sizeof(kBannerStars) - 1);
            if (text.size() > room)
                text.resize(room);
            copyField(p.banner, std::string(kBannerStars) + text + kBannerStars);
        } else if (n == "STATS") {
            copyField(p.statsText, c.text());
        } else if (n == "PANEL") {
            copyField(p.panelText, c.text());
        } else if (n == "ZEPHCHAT") {
            // With a null chatHost, ZEPHCHAT is ignored.
            if (chatHost)
                copyField(chatHost, chatHostSize, c.text());
        } else if (n == "IDGRADE") {
            // The grade values are written under gradeLock, the same lock copyLoginFields takes
            // when it copies them.
            std::lock_guard<std::mutex> g(p.gradeLock);
            p.grade = atoiSaturated(c.text());
        } else if (n == "NOMGRADE") {
            std::lock_guard<std::mutex> g(p.gradeLock);
            copyField(p.gradeName, c.text());
        } else if (n == "LVLARME") {
            std::lock_guard<std::mutex> g(p.gradeLock);
            p.weaponLevel = atoiSaturated(c.text());
        } else if (n == "NIVEAU") {
            std::lock_guard<std::mutex> g(p.gradeLock);
            p.level = atoiSaturated(c.text());
        }
    }
    return result;
}

// count starts at 0 and grows by one per complete entry, and the loop stops at kMaxFilled. A
// non-element child, or one without IP, SERVERID or PLAYERID, ends the read with ReadError; the
// entries before it stay counted, and the failing slot is not counted.
ReplyRead readServerList(const XmlNode& root, ServerList& list)
{
    list.count = 0;
    for (const XmlNode& game : root.children) {
        // The cap is checked before the element test, so children past the cap are never examined.
        if (list.count >= ServerList::kMaxFilled)
            break;
        if (!game.element)
            return ReplyRead::ReadError;
        // The slot is written in place, so a field the entry does not name keeps that slot's
        // earlier value.
        ServerListEntry& e = list.entries[list.count];
        const std::string* ip = game.attribute("IP");
        if (!ip)
            return ReplyRead::ReadError;
        copyField(e.ip, *ip);
        const std::string* serverId = game.attribute("SERVERID");
        if (!serverId)
            return ReplyRead::ReadError;
        e.serverId = atoiSaturated(*serverId);
        const std::string* playerId = game.attribute("PLAYERID");
        if (!playerId)
            return ReplyRead::ReadError;
        e.playerId = atoiSaturated(*playerId);
        for (const XmlNode& f : game.children) {
            if (!f.element)
                continue;
            if (f.name == "NOM") {
                copyField(e.name, f.text());
            } else if (f.name == "VERSION") {
                copyField(e.version, f.text());
            } else if (f.name == "COMMENT") {
                copyField(e.comment, f.text());
            } else if (f.name == "MD5") {
                copyField(e.md5, f.text());
            } else if (f.name == "DESC") {
                copyField(e.description, f.text());
            } else if (f.name == "MAP") {
                // The map name picks a thumbnail file: an unsafe one leaves the entry without thumbnail.
                std::string map = f.text();
                // The name must be a safe resource name and leave room for its terminator in the
                // field.
                if (platform::isSafeResourceName(map) && map.size() < sizeof(e.mapName)) {
                    copyField(e.mapName, map);
                } else {
                    logRefusedName("map", map);
                    // A refused map name is cleared, so the slot's earlier thumbnail name is not
                    // reused.
                    e.mapName[0] = '\0';
                }
            }
        }
        ++list.count;
    }
    return ReplyRead::Complete;
}

namespace {

enum class Catalogue { Maps, Music };

// This reader never fails: non-element fields are skipped, no attribute is required, and the
// result is always Complete.
ReplyRead readCatalogue(const XmlNode& root, DownloadList& list, Catalogue kind)
{
    list.count = 0;
    for (const XmlNode& item : root.children) {
        if (list.count >= DownloadList::kCapacity)
            break;
        // Filled on a copy: the slot keeps what the entry does not name.
        DownloadEntry e = list.entries[list.count];
        e.comment[0] = '\0';
        e.host[0] = '\0';
        bool nameRefused = false;
        for (const XmlNode& f : item.children) {
            if (!f.element)
                continue;
            if (f.name == "NAME") {
                std::string name = f.text();
                // A refused name leaves e.name with the slot's earlier value until the check below
                // clears it.
                nameRefused = !(platform::isSafeResourceName(name) && name.size() < sizeof(e.name));
                if (!nameRefused)
                    copyField(e.name, name);
                else
                    logRefusedName(kind == Catalogue::Maps ? "map" : "track", name);
            } else if (f.name == "HOST") {
                copyField(e.host, f.text());
            } else if (kind == Catalogue::Maps) {
                if (f.name == "MAPPEUR")
                    copyField(e.comment, f.text());
                else if (f.name == "WADMD5")
                    copyField(e.wadMd5, f.text());
                else if (f.name == "BSPMD5")
                    copyField(e.bspMd5, f.text());
            } else {
                if (f.name == "COMMENTAIRE")
                    copyField(e.comment, f.text());
                else if (f.name == "ID")
                    e.id = atoiSaturated(f.text());
            }
        }
        // Every entry takes its slot and counts; a refused name leaves it nameless, and a nameless entry
        // is never fetched (the downloader and the file checks refuse empty names).
        if (nameRefused || !platform::isSafeResourceName(e.name))
            e.name[0] = '\0';
        // The slot is replaced in one assignment, so it changes only once the entry is fully read.
        list.entries[list.count] = e;
        ++list.count;
    }
    return ReplyRead::Complete;
}

} // namespace

ReplyRead readMapList(const XmlNode& root, DownloadList& list) { return readCatalogue(root, list, Catalogue::Maps); }

ReplyRead readMusicList(const XmlNode& root, DownloadList& list) { return readCatalogue(root, list, Catalogue::Music); }

// The root's own text, read as a number.
int32_t readRootNumber(const XmlNode& root) { return atoiSaturated(root.text()); }

// It starts from GradeReply's defaults, so a missing element keeps its default, and a repeated one
// keeps the last value.
GradeReply readGradeReply(const XmlNode& root)
{
    GradeReply g;
    for (const XmlNode& c : root.children) {
        if (!c.element)
            continue;
        if (c.name == "IDGRADE")
            g.grade = atoiSaturated(c.text());
        else if (c.name == "NOMGRADE")
            copyField(g.gradeName, c.text());
        else if (c.name == "NIVEAU")
            g.level = atoiSaturated(c.text());
        else if (c.name == "LVLARME")
            g.weaponLevel = atoiSaturated(c.text());
    }
    return g;
}

// Feeds arbitrary bytes to the XML adaptor and every account-service reply reader.
#include "online/account_replies.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/server_list.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Malformed XML gives no root, and there is nothing further to test.
    auto root = platform::parseXmlDocument(reinterpret_cast<const char*>(data), size);
    if (!root)
        return 0;
    // These two results are not checked; only memory errors from the readers would be caught.
    readAccountId(*root);
    readRootNumber(*root);
    GradeReply g = readGradeReply(*root);
    // gradeName must be terminated inside its own array.
    if (std::strlen(g.gradeName) >= sizeof(g.gradeName))
        __builtin_trap();
    PlayerProfile profile;
    // The buffer starts zeroed, and its size is passed so the reader can bound what it writes.
    char chatHost[100] = {};
    ReplyRead read;
    applyLoginReply(*root, profile, chatHost, sizeof(chatHost), read);
    // The lists are heap objects, so the sanitizer catches any write past their ends.
    auto servers = std::make_unique<ServerList>();
    readServerList(*root, *servers);
    // The filled count must lie between 0 and ServerList::kMaxFilled.
    if (servers->count < 0 || servers->count > ServerList::kMaxFilled)
        __builtin_trap();
    auto list = std::make_unique<DownloadList>();
    readMapList(*root, *list);
    if (list->count < 0 || list->count > DownloadList::kCapacity)
        __builtin_trap();
    // Music entries are read into the same list after the maps, and the count is not checked
    // afterwards.
    readMusicList(*root, *list);
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::string many = "<r>";
    // One hundred and ten server entries push the count against the kMaxFilled bound.
    for (int i = 0; i < 110; ++i)
        many += "<G IP=\"1.2.3.4\" SERVERID=\"1\" PLAYERID=\"2\"><NOM>n</NOM><MAP>m</MAP><NAME>x</NAME><ID>3</ID></G>";
    many += "</r>";
    // The seeds are an account id; a login reply with grade fields; the large server list; a map
    // list with a "../" name and a non-numeric ID; and a declaration with CDATA.
    return {
        bytes("<r><ID_PLAYER>42</ID_PLAYER></r>"),
        bytes("<r><NAME>bob</NAME><ERROR>0</ERROR><MP3 ID=\"3\">t1</MP3><SCROLL>news</SCROLL><ZEPHCHAT>h</ZEPHCHAT>"
              "<IDGRADE>5</IDGRADE><NOMGRADE>Sergent</NOMGRADE><LVLARME>3</LVLARME><NIVEAU>2</NIVEAU></r>"),
        bytes(many),
        bytes("<maps><m><NAME>dm_1</NAME><MAPPEUR>a</MAPPEUR><WADMD5>w</WADMD5><BSPMD5>b</BSPMD5><HOST>h</HOST></m>"
              "<t><NAME>../x</NAME><COMMENTAIRE>c</COMMENTAIRE><ID>9z</ID></t>text<!--c--></maps>"),
        bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>7<![CDATA[<x>]]></r>"),
    };
}

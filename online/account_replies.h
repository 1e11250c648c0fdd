// Readers of account-service replies: from the root element of a reply to the game's records.
// Only the root's direct children are read, names compared exactly, the last duplicate wins.
#pragma once

#include "platform/web/xml_dom.h"

#include <cstddef>
#include <cstdint>

struct PlayerProfile;
struct ServerList;
struct DownloadList;

// Codes the login thread writes.
enum class LoginResult : int32_t {
    Offline = 0,
    Accepted = 1,
    Refused = 2,
    Unreachable = 25,
    NoDocument = 26,
};

// How reading a reply ended; ReadError is where the original program met a failing document call
// (a missing attribute, a node that is not an element) and showed its error box.
enum class ReplyRead { Complete, ReadError };

// get_id: the last ID_PLAYER's number, 0 without one.
int32_t readAccountId(const platform::XmlNode& root);

// info_joueur: applies the reply's elements to the profile and the chat host (chatHostSize bytes).
// Gives Accepted or Refused; on ReadError (an MP3 without ID) the children after it are not read.
LoginResult applyLoginReply(const platform::XmlNode& root, PlayerProfile& profile, char* chatHost,
                            std::size_t chatHostSize, ReplyRead& read);

// get_server: fills the list from the first entry (count starts at 0), at most ServerList::kMaxFilled.
ReplyRead readServerList(const platform::XmlNode& root, ServerList& list);

// get_map / get_mp3: fill the list from the first entry, at most DownloadList::kCapacity. Every entry
// takes a slot; one whose name is not a safe resource name gets an empty name.
ReplyRead readMapList(const platform::XmlNode& root, DownloadList& list);
ReplyRead readMusicList(const platform::XmlNode& root, DownloadList& list);

// set_server / joinserver: the root's text as a number.
int32_t readRootNumber(const platform::XmlNode& root);

// get_niveau_grade / se_faire_tuer: the four grade values, with the defaults 0, "", 0, 1.
struct GradeReply {
    int32_t grade = 0;
    char gradeName[50] = {};
    int32_t level = 0;
    int32_t weaponLevel = 1;
};
GradeReply readGradeReply(const platform::XmlNode& root);

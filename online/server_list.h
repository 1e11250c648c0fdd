// The open internet games as the account service lists them.
#pragma once

#include <cstdint>

struct ServerListEntry {
    char ip[20] = {};
    int32_t playerId = 0;
    int32_t serverId = 0;
    char name[100] = {};
    char md5[100] = {};
    char comment[100] = {};
    char version[50] = {};
    char description[500] = {};
    char mapName[50] = {};
};

struct ServerList {
    static constexpr int kSlots = 150;
    // A reply fills at most this many entries; the rest of it is ignored.
    static constexpr int kMaxFilled = 100;
    ServerListEntry entries[kSlots];
    int32_t count = 0;
};

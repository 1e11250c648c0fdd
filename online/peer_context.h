// PeerContext: what the session handler keeps per player, handed back by the session with every later
// event about that player; made and freed on the dispatch thread, by the player's creation and destruction.
#pragma once

#include <cstdint>

struct PeerContext {
    uint32_t dpnid = 0;
    char name[32] = {};   // at most 13 characters and a terminator
};

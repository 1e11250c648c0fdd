// PeerContext: what the session handler keeps per player, handed back by the session with every later
// event about that player; its release is guarded by peerContextLock.
#pragma once

#include <cstdint>
#include <mutex>

struct PeerContext {
    int32_t refCount = 1;
    uint32_t dpnid = 0;
    char name[32] = {};   // at most 13 characters and a terminator
};

extern std::mutex peerContextLock;

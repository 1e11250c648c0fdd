// SessionList: the sessions a running search has found, one entry per session instance, with each one's
// display line and the time it last answered; guarded by Engine::sessionLock.
#pragma once

#include "platform/session/peer_session.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

struct SessionListEntry {
    session::SessionDesc description;  // as the session sent it; its password is set by the join
    std::string hostAddress;           // "a.b.c.d:port" the answer came from
    char line[260] = {};               // display line
    uint32_t lastSeen = 0;             // clock ms of the last answer
    bool inUse = false;                // a live session; an expired entry is reused by the next new one
};

// The display line of one answer: "%s (%d/%d) (%dms) %s", or "%s (%d) (%dms)  %s" without a player limit,
// cut to fit the entry's line.
std::string sessionLine(const std::string& name, uint32_t currentPlayers, uint32_t maxPlayers, uint32_t roundTripMs,
                        bool passwordRequired);

struct SessionList {
    // A search aims at one host, or the hosts of one LAN: far fewer sessions than this. Beyond it a new
    // session is not listed until an entry expires, so hosts inventing sessions cannot grow the list.
    static constexpr size_t kMaxEntries = 64;

    std::deque<std::unique_ptr<SessionListEntry>> entries;  // front first: new entries go to the front
    std::optional<session::Guid> linkedInstance;             // the session the link shows, once it shows one

    // The entry of this answer's session (same instance), else an expired one to reuse, else a new one
    // at the front; filled from the answer and marked live. Null when the list is full of live sessions:
    // the answer is dropped.
    SessionListEntry* record(const session::SessionDesc& desc, const std::string& from, uint32_t roundTripMs,
                             uint32_t now);
    // Marks entries silent for more than timeoutMs unused (wrap-safe: now - lastSeen).
    void expire(uint32_t now, uint32_t timeoutMs);
    // The live session the link is to show: the one it already shows while it answers, else the live one
    // found first; remembered as the linked one. Null when none is live.
    SessionListEntry* linkNext();
    // The live entry of the session the link has shown until now; null when that session has gone.
    SessionListEntry* linked();
    void clear()
    {
        entries.clear();
        linkedInstance.reset();
    }
    bool empty() const { return entries.empty(); }
};

// The session list's bookkeeping: one entry per session instance, reuse of expired entries, display lines.
#include "online/session_list.h"

#include "online/text_fields.h"

#include <cstdio>

// With a known maximum the line reads like "Arena (3/8) (42ms) privee"; with maxPlayers 0 it reads
// like "Arena (3) (42ms)  ", with two spaces before the privacy word. The 264-byte buffer cuts a
// longer line.
std::string sessionLine(const std::string& name, uint32_t currentPlayers, uint32_t maxPlayers, uint32_t roundTripMs,
                        bool passwordRequired)
{
    const char* privacy = passwordRequired ? "privee" : "";
    char buf[264];
    if (maxPlayers > 0)
        std::snprintf(buf, sizeof buf, "%s (%d/%d) (%dms) %s", name.c_str(), int(currentPlayers), int(maxPlayers),
                      int(roundTripMs), privacy);
    else
        std::snprintf(buf, sizeof buf, "%s (%d) (%dms)  %s", name.c_str(), int(currentPlayers), int(roundTripMs),
                      privacy);
    return buf;
}

// Returns null only for a new session when no expired entry is free and the list already holds
// kMaxEntries.
SessionListEntry* SessionList::record(const session::SessionDesc& desc, const std::string& from,
                                      uint32_t roundTripMs, uint32_t now)
{
    // One walk: the session's own entry, remembering the first expired one on the way.
    SessionListEntry* target = nullptr;
    SessionListEntry* reusable = nullptr;
    for (auto& e : entries) {
        if (e->description.instance == desc.instance) {
            target = e.get();
            break;
        }
        // An expired entry seen before the session's own entry is passed over once the own entry
        // turns up.
        if (!reusable && !e->inUse)
            reusable = e.get();
    }
    if (!target)
        target = reusable;
    if (!target) {
        if (entries.size() >= kMaxEntries)
            return nullptr;
        // New entries go to the front, which linkNext relies on to keep the link still.
        entries.push_front(std::make_unique<SessionListEntry>());
        target = entries.front().get();
    }
    target->description = desc;
    target->hostAddress = from;
    // lastSeen takes the caller's clock, the same one expire later compares with.
    target->lastSeen = now;
    copyField(target->line,
              sessionLine(desc.name, desc.currentPlayers, desc.maxPlayers, roundTripMs, desc.passwordRequired));
    target->inUse = true;
    return target;
}

void SessionList::expire(uint32_t now, uint32_t timeoutMs)
{
    // The difference is taken in uint32_t, so a clock that wrapped still gives the time elapsed:
    // now 5 and lastSeen 0xFFFFFFF0 give 21. Expired entries stay in the list for record to reuse.
    for (auto& e : entries)
        if (e->inUse && uint32_t(now - e->lastSeen) > timeoutMs)
            e->inUse = false;
}

SessionListEntry* SessionList::linked()
{
    // An expired linked session returns null but keeps linkedInstance, so the link comes back if
    // the session is seen again before linkNext moves it.
    if (!linkedInstance)
        return nullptr;
    for (auto& e : entries)
        if (e->inUse && e->description.instance == *linkedInstance)
            return e.get();
    return nullptr;
}

SessionListEntry* SessionList::linkNext()
{
    if (SessionListEntry* same = linked())
        return same;
    // The last live entry: new sessions go to the front, so the link does not move as they arrive.
    SessionListEntry* first = nullptr;
    for (auto& e : entries)
        if (e->inUse)
            first = e.get();
    // With no live entry the link is cleared.
    if (first)
        linkedInstance = first->description.instance;
    else
        linkedInstance.reset();
    return first;
}

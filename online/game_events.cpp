// The game-event queue between the session's dispatch thread and the frame, with its per-sender budgets.
#include "online/game_events.h"

#include "online/game_messages.h"

#include <utility>

bool GameEventQueue::push(GameEvent ev, uint64_t nowMs)
{
    std::lock_guard lk(lock_);
    if (ev.kind == GameEvent::Kind::Record) {
        ++received_;
        const bool line = !ev.data.empty() && (ev.data[0] == netmsg::Text || ev.data[0] == netmsg::Radio);
        // A line draws on its own budget alone: a peer's flood of shots must not silence its chat, nor a
        // flood of lines its play.
        if (limitFloods_ && !(line ? lines_ : records_).admit(ev.player, nowMs)) {
            ++dropped_;
            return false;
        }
        if (!ev.reliable && events_.size() >= kCapacity) {
            ++dropped_;
            return false;
        }
    } else if (ev.kind == GameEvent::Kind::Leave) {
        records_.forget(ev.player);
        lines_.forget(ev.player);
    }
    events_.push_back(std::move(ev));
    return true;
}

std::vector<GameEvent> GameEventQueue::take()
{
    std::vector<GameEvent> out;
    std::lock_guard lk(lock_);
    out.swap(events_);
    return out;
}

size_t GameEventQueue::pending() const
{
    std::lock_guard lk(lock_);
    return events_.size();
}

size_t GameEventQueue::received() const
{
    std::lock_guard lk(lock_);
    return received_;
}

size_t GameEventQueue::dropped() const
{
    std::lock_guard lk(lock_);
    return dropped_;
}

void GameEventQueue::limitFloods(bool on)
{
    std::lock_guard lk(lock_);
    limitFloods_ = on;
}

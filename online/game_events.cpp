// The game-event queue between the session's dispatch thread and the frame, with its per-sender budgets.
#include "online/game_events.h"

#include "online/game_messages.h"

#include <utility>

// Text and Radio share the Lines budget. Shots and throws get their own budgets only when
// effectBudgets is true, and otherwise fall back to OtherRecords like every other type, including
// types the switch does not know.
GameEventQueue::Budget GameEventQueue::budgetOf(uint8_t type, bool effectBudgets)
{
    switch (type) {
    case netmsg::Text:
    case netmsg::Radio:
        return Lines;
    case netmsg::Shot:
        return effectBudgets ? Shots : OtherRecords;
    case netmsg::Throw:
        return effectBudgets ? Throws : OtherRecords;
    default:
        return OtherRecords;
    }
}

// The order here must match the Budget enum (OtherRecords, Lines, Shots, Throws), because push
// indexes budgets_ by that value; the other records' burst equals their per-second rate.
GameEventQueue::GameEventQueue(platform::TokenRate shots, platform::TokenRate throws)
    : budgets_{SenderBudget({kRecordsPerSecond, kRecordsPerSecond}), SenderBudget({kLinesPerSecond, kLineBurst}),
               SenderBudget(shots), SenderBudget(throws)}
{
}

bool GameEventQueue::push(GameEvent ev, uint64_t nowMs)
{
    std::lock_guard lk(lock_);
    if (ev.kind == GameEvent::Kind::Record) {
        ++received_;
        // Each kind draws on its own budget alone: a peer's flood of shots must not silence its chat, nor a
        // flood of lines its play.
        const Budget budget = ev.data.empty() ? OtherRecords : budgetOf(ev.data[0], budgetEffects_);
        // The budget is checked before the capacity, so a record later refused because the queue
        // is full has still taken its sender's token.
        if (limitFloods_ && !budgets_[budget].admit(ev.player, nowMs)) {
            ++dropped_;
            return false;
        }
        // Only unreliable records are bounded by kCapacity; reliable records and non-record events
        // are queued past it.
        if (!ev.reliable && events_.size() >= kCapacity) {
            ++dropped_;
            return false;
        }
    } else if (ev.kind == GameEvent::Kind::Leave) {
        // Every budget drops this sender's bucket, so a later sender with the same id starts from
        // a fresh map entry; the Leave itself is still queued below.
        for (SenderBudget& b : budgets_)
            b.forget(ev.player);
    }
    events_.push_back(std::move(ev));
    return true;
}

std::vector<GameEvent> GameEventQueue::take()
{
    std::vector<GameEvent> out;
    std::lock_guard lk(lock_);
    // Swapping under one lock hold hands out every queued event and leaves the queue empty, so no
    // event is both taken and kept.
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

std::vector<platform::TokenRate> GameEventQueue::rates() const
{
    std::vector<platform::TokenRate> out;
    for (const SenderBudget& b : budgets_)
        out.push_back(b.rate());
    return out;
}

void GameEventQueue::budgetEffects(bool on)
{
    std::lock_guard lk(lock_);
    budgetEffects_ = on;
}

bool GameEventQueue::effectsBudgeted() const
{
    std::lock_guard lk(lock_);
    return budgetEffects_;
}

// The session's game events on their way from the dispatch thread to the frame: one bounded queue, and the
// per-sender budget that keeps one peer's flood from costing the frame.
#pragma once

#include "platform/core/token_bucket.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// What the dispatch thread hands the frame: a player made or gone, a new host, a game record, or the result
// of this machine's connect (the host's reply already checked).
struct GameEvent {
    enum class Kind : uint8_t { Join, Leave, HostChange, Record, ConnectResult };
    Kind kind = Kind::Record;
    uint32_t player = 0;
    std::string name;
    bool isLocal = false;
    bool reliable = true;
    std::vector<uint8_t> data;  // a record's bytes
    int32_t result = 0;         // ConnectResult: the connect's code
    std::string mapName, downloadHost;  // ConnectResult: the host's reply
};

// A token bucket per sender: `burst` records at once, then `perSecond`. Honest play stays far below it.
class SenderBudget {
public:
    explicit SenderBudget(platform::TokenRate rate) : rate_(rate) {}
    // Takes one token of `sender`'s bucket at time nowMs; false when the bucket is empty.
    bool admit(uint32_t sender, uint64_t nowMs) { return buckets_[sender].take(rate_, nowMs); }
    void forget(uint32_t sender) { buckets_.erase(sender); }
    const platform::TokenRate& rate() const { return rate_; }

private:
    platform::TokenRate rate_;
    std::unordered_map<uint32_t, platform::TokenBucket> buckets_;
};

class GameEventQueue {
public:
    // Records other than lines, shots and throws one peer may have queued per second (its burst alike):
    // twenty times the state rate, so a hitting honest player never reaches it.
    static constexpr double kRecordsPerSecond = 400;
    // Chat and radio lines per peer, a budget of their own: a burst of a few, then two a second.
    static constexpr double kLinesPerSecond = 2, kLineBurst = 8;
    // Beyond this many queued events, unreliable records are dropped (the frame is late).
    static constexpr size_t kCapacity = 8192;

    // The budgets a peer's records draw on, each alone: a flood of one kind leaves the others theirs.
    enum Budget : size_t { OtherRecords, Lines, Shots, Throws };
    // The budget of a record that begins with `type`. Without their own budgets (the bench's baseline), shots
    // and throws draw on the other records'.
    static Budget budgetOf(uint8_t type, bool effectBudgets = true);

    // `shots` and `throws`: what one peer's shots and throws may cost the frame, each drawing two marks,
    // bursts and sounds; no more than its weapons can fire (gameFirePace, combat/weapon_table.h).
    GameEventQueue(platform::TokenRate shots, platform::TokenRate throws);

    // Dispatch thread. A record beyond its sender's budget for its kind, or an unreliable one when the queue
    // is full, is dropped (false); every other event is queued. A Leave ends its sender's budgets.
    bool push(GameEvent ev, uint64_t nowMs);
    // Main thread: every queued event, oldest first.
    std::vector<GameEvent> take();
    size_t pending() const;
    // Records handed to push, kept or dropped: what reached the game from the network.
    size_t received() const;
    size_t dropped() const;
    // Each budget's rate, by Budget: the host's relay lets through no more than its receivers take.
    std::vector<platform::TokenRate> rates() const;
    // The bench's baselines: the per-sender budgets off (the queue's own bound stays); shots and throws
    // without budgets of their own.
    void limitFloods(bool on);
    void budgetEffects(bool on);
    bool effectsBudgeted() const;

private:
    mutable std::mutex lock_;
    std::vector<GameEvent> events_;
    std::vector<SenderBudget> budgets_;  // by Budget
    bool limitFloods_ = true, budgetEffects_ = true;
    size_t received_ = 0, dropped_ = 0;
};

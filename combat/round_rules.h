// Rounds of the team and capture-the-flag modes as plain functions of their fields and a clock: the frame's
// round step, a team's round win, the capture score, who may send which flag event, and when a flag may change
// hands (by a take or by the host's flag state).
#pragma once

#include <cstdint>

// Round states.
constexpr int32_t kRoundDue = 0;      // a new round is due
constexpr int32_t kRoundWarmUp = 1;   // the first 3000 ms: no flag taken, no hit hurts in capture the flag
constexpr int32_t kRoundRunning = 2;
constexpr int32_t kRoundWaitDead = -2; // team mode: the local player is dead until the round ends
constexpr int32_t kWarmUpMs = 3000;

// The round's fields as the Engine keeps them.
struct RoundFields {
    int32_t& state;
    int32_t& timer; // ms of warm-up elapsed
    uint32_t& start;
    int32_t& scoreGign;
    int32_t& scoreTerro;
};

// One frame's round step at now (ms). newRound: the caller respawns the local player, clears both flag
// carriers and, as a client, asks the host for the flag state.
struct RoundStep {
    bool newRound = false;
    bool showScores = false;
};
RoundStep stepRound(RoundFields f, uint32_t now);

// Team mode: code 4 (team 0, "GIGN", wins) or 3 (team 1, "TERRO", wins) scores and makes a new round due.
// Returns the panel line, null for any other code.
const char* applyTeamWin(RoundFields f, int32_t code, uint32_t now);

// Capture the flag: what a capture adds to the scorer's team, the players of the other team.
int captureScore(const int* teams, int count, int scorerTeam);

// Flag event codes.
constexpr int32_t kFlagTaken = 0, kFlagCaptured = 1, kFlagAskState = 2, kTerroWins = 3, kGignWins = 4;

// What a received flag event may do, given who sent it.
struct FlagEventSender {
    bool ctf = false, teamMode = false;
    uint32_t sender = 0, host = 0, local = 0;
    bool senderPresent = false; // a present player of the list has the sender's id
    bool senderCarries = false; // the sender carries the other side's flag
    bool flagCarried = false;   // somebody (the sender included) already carries the other side's flag
    // The sender's newest state puts it within reach (the pick-up or capture distance plus what it can have
    // moved since that state) of the other side's flag's home, and of its own base.
    bool senderNearFlag = false, senderNearBase = false;
    bool askAnswerable = true; // the sender's previous ask of the flag state was answered long enough ago
    // This machine's round: whether it began with a capture, its state, and how long its warm-up has run.
    bool roundAfterCapture = false;
    int32_t roundState = kRoundRunning;
    uint32_t warmUpRanMs = 0;
};
enum class FlagEventVerdict { Ignore, AnswerState, Taken, Captured, TeamRound };
// Taken and captured come from the player who does it, where it stands (a take only of a flag nobody carries,
// a capture only from the flag's carrier), or from this machine's own player, whose frame checked it before
// sending; code 2 from anyone in every mode (the answer carries the team scores too), answered only by the
// host and not again to the same asker at once; team wins (3 and 4), and every code that ends a team round,
// from the current host only. While a round that began with a capture warms up, no flag changes hands: a take
// counts once the warm-up has run all but kRoundClockLagMs here, and another player's capture once it has run
// out (the local player's own capture comes back after its frame already made a new round due). A take sent
// before a capture that reaches this machine first belongs to the round that capture ended.
FlagEventVerdict judgeFlagEvent(int32_t code, const FlagEventSender& s);

// Whether a flag may change hands here now, by a take or by the host's flag state: not while a round that
// began with a capture has run less than kWarmUpMs - kRoundClockLagMs of its warm-up. An honest take leaves
// its player at the end of that player's own warm-up, and reaches this machine no sooner; a carrier the host
// names earlier is one of the round the capture ended, in an answer sent before the capture reached the host.
// (The flag state's scores count whatever the round.)
bool flagsChangeHandsNow(bool roundAfterCapture, int32_t roundState, uint32_t warmUpRanMs);

// How far this machine's round may run behind the one of a player who takes a flag as its own warm-up ends.
// Every machine starts the round when the capture reaches it, and applies records and steps the round once a
// frame: a slow frame, or a capture sent again after a loss, starts it later here than there, while the take
// travels behind the capture. Within this margin an honest take counts everywhere.
constexpr uint32_t kRoundClockLagMs = 1000;

// How far from a flag's home or a base a peer's newest state may stand for its flag event to count: the
// pick-up distance, plus what a player running, sprinting or driving covers over the state's age and the
// event's own lag behind that state. Players send their state twenty times a second, so a claim whose newest
// state is older than kFlagStateMaxAgeMs comes from a peer that fell silent: its reach is 0 and it is refused.
constexpr float kFlagReachSpeed = 600.f; // units per second
constexpr uint32_t kFlagStateMaxAgeMs = 1000, kFlagEventLagMs = 250;
float flagReach(uint32_t stateAgeMs);
// An asker of the flag state is answered at most once in this many ms.
constexpr uint32_t kFlagAskSpacingMs = 1000;

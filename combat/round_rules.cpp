// Round step, team wins, capture score, the flag events' sender rules and when a flag may change hands.
#include "combat/round_rules.h"

// Fields are references, so the steps write straight into the Engine's round even though f is
// passed by value. Timer is checked before it is refreshed, so Running comes one frame after the
// warm-up passes 3000 ms: start 1000 and now 4100 give timer 3100, and the next frame switches
// state. WaitDead leaves the fields alone and both flags false.
RoundStep stepRound(RoundFields f, uint32_t now)
{
    RoundStep r;
    if (f.state == kRoundDue) {
        r.newRound = true;
        f.timer = 0;
        f.state = kRoundWarmUp;
        f.start = now;
        r.showScores = true;
    } else if (f.state != kRoundWaitDead) {
        r.showScores = true;
        if (f.timer <= kWarmUpMs)
            f.timer = int32_t(now - f.start);
        else
            f.state = kRoundRunning;
    }
    return r;
}

// Any other code returns before touching the fields, so a non-win event neither scores nor makes a
// round due.
const char* applyTeamWin(RoundFields f, int32_t code, uint32_t now)
{
    const char* line = nullptr;
    if (code == kGignWins) {
        line = "GIGN gagne la partie";
        ++f.scoreGign;
    } else if (code == kTerroWins) {
        line = "TERRO gagne la partie";
        ++f.scoreTerro;
    } else {
        return nullptr;
    }
    f.state = kRoundDue;
    f.timer = 0;
    f.start = now;
    return line;
}

// Counts every entry that differs from the scorer's team: teams {0, 1, 1, 0} with scorer 0 give 2,
// and a count of 0 gives 0.
int captureScore(const int* teams, int count, int scorerTeam)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += teams[i] != scorerTeam;
    return n;
}

namespace {

// Whether a round that began with a capture has not yet run `ms` of its warm-up here (a round due is about to
// start its warm-up).
bool warmingUp(bool roundAfterCapture, int32_t roundState, uint32_t warmUpRanMs, uint32_t ms)
{
    if (!roundAfterCapture)
        return false;
    // A due round counts as warming up whatever warmUpRanMs says, since stepRound is about to
    // restart its warm-up at zero.
    return roundState == kRoundDue || (roundState == kRoundWarmUp && warmUpRanMs < ms);
}

} // namespace

bool flagsChangeHandsNow(bool roundAfterCapture, int32_t roundState, uint32_t warmUpRanMs)
{
    // With 3000 and 1000 the threshold is 2000 ms, so a take counts once this machine's warm-up
    // has run 2000 ms.
    return !warmingUp(roundAfterCapture, roundState, warmUpRanMs, uint32_t(kWarmUpMs) - kRoundClockLagMs);
}

FlagEventVerdict judgeFlagEvent(int32_t code, const FlagEventSender& s)
{
    // 0 is "nobody" for carriers and "everybody" as a target: never a sender.
    if (s.sender == 0)
        return FlagEventVerdict::Ignore;
    // A host id of 0 means no host is known, so team-win codes are ignored until one is.
    bool fromHost = s.host != 0 && s.sender == s.host;
    if (code == kFlagAskState)
        return s.askAnswerable && s.host != 0 && s.host == s.local ? FlagEventVerdict::AnswerState
                                                                   : FlagEventVerdict::Ignore;
    if ((code == kTerroWins || code == kGignWins) && !fromHost)
        return FlagEventVerdict::Ignore;
    if (s.ctf) {
        if (!s.senderPresent)
            return FlagEventVerdict::Ignore;
        const bool own = s.sender == s.local;
        if (code == kFlagTaken) {
            if (!flagsChangeHandsNow(s.roundAfterCapture, s.roundState, s.warmUpRanMs))
                return FlagEventVerdict::Ignore;
            return own || (s.senderNearFlag && !s.flagCarried) ? FlagEventVerdict::Taken : FlagEventVerdict::Ignore;
        }
        // The local player's own capture skips the position and warm-up checks, because its frame
        // checked them before sending.
        if (own)
            return FlagEventVerdict::Captured;
        return s.senderCarries && s.senderNearBase &&
                       !warmingUp(s.roundAfterCapture, s.roundState, s.warmUpRanMs, uint32_t(kWarmUpMs))
                   ? FlagEventVerdict::Captured
                   : FlagEventVerdict::Ignore;
    }
    // In team mode, any code still here from the host ends the round; this includes a host's 3 or
    // 4, which passed the check above.
    if (s.teamMode)
        return fromHost ? FlagEventVerdict::TeamRound : FlagEventVerdict::Ignore;
    return FlagEventVerdict::Ignore;
}

float flagReach(uint32_t stateAgeMs)
{
    if (stateAgeMs > kFlagStateMaxAgeMs)
        return 0.f;
    // Age 200 gives 30 + 600 x 450 / 1000 = 300 units; age 1000 still gives 780, and 1001 gives 0.
    return 30.f + kFlagReachSpeed * float(stateAgeMs + kFlagEventLagMs) / 1000.f;
}

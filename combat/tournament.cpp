// The tournament's team check.
#include "combat/tournament.h"

#include <algorithm>

void checkTournamentTeams(const std::vector<TournamentTeam>& teams, const std::vector<std::string>& connected,
                          bool complete[2])
{
    // Both flags start true and the checks below can only clear them, so no teams and no connected
    // players leave both teams complete.
    complete[0] = complete[1] = true;
    auto isConnected = [&](const std::string& n) { return std::find(connected.begin(), connected.end(), n) != connected.end(); };
    for (size_t t = 0; t < teams.size() && t < 2; ++t)
        for (const std::string& name : teams[t].players)
            if (!isConnected(name))
                complete[t] = false;
    for (const std::string& name : connected) {
        bool listed = false;
        for (const TournamentTeam& t : teams)
            listed = listed || std::find(t.players.begin(), t.players.end(), name) != t.players.end();
        // An unlisted connected player clears only the first team's flag, whichever team's roster
        // leaves that player out.
        if (!listed)
            complete[0] = false;
    }
}

// A tournament as the account service describes it: the entries of its list (their time-outs) and the teams
// with the names of their players.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TournamentEntry {
    int32_t key = 0;
    int32_t timeoutSeconds = 0;
};

struct TournamentTeam {
    std::string name;
    std::vector<std::string> players;
};

// The tournament's team check over the names of the session's players: complete[t] holds when every player
// listed under team t (the first two teams) is connected; every connected player must be listed under some
// team, else the first team is not complete. Names compare byte for byte.
void checkTournamentTeams(const std::vector<TournamentTeam>& teams, const std::vector<std::string>& connected,
                          bool complete[2]);

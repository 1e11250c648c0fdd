// Grade and death reports: threads of their own that take the busy mark one after the other.
#include "online/player_profile.h"
#include "online/web_client.h"

#include "platform/core/clock.h"

#include <cstdio>
#include <string>
#include <system_error>

void WebClient::startSetTournois(std::shared_ptr<const PlayerProfile> profile, int32_t tournamentKey, int32_t round,
                                 int32_t score1, int32_t score2)
{
    if (!profile || stopping_.load())
        return;
    try {
        startThread([this, profile, tournamentKey, round, score1, score2] {
            set_tournois(*profile, tournamentKey, round, score1, score2);
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tournament report dropped: %s\n", e.what());
    }
}

void WebClient::startGetNiveauGrade(PlayerProfile* profile)
{
    if (!profile || stopping_.load())
        return;
    try {
        startThread([this, profile] {
            // The id is read when the request is made, not when it was started.
            runGradeReport(profile, "get_niveau_grade", [profile] { return "J=" + std::to_string(profile->id); });
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "grade report dropped: %s\n", e.what());
    }
}

void WebClient::startSeFaireTuer(PlayerProfile* profile, int32_t killerId, int32_t victimGameId, int32_t killerGameId,
                                 uint8_t headshot)
{
    if (!profile || stopping_.load())
        return;
    try {
        startThread([=, this] {
            runGradeReport(profile, "se_faire_tuer", [=] {
                return "V=" + std::to_string(profile->id) + "&P=" + profile->password + "&T=" + std::to_string(killerId) +
                       "&PV=" + std::to_string(victimGameId) + "&PT=" + std::to_string(killerGameId) +
                       "&HS=" + (headshot ? "1" : "0");
            });
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "death report dropped: %s\n", e.what());
    }
}

void WebClient::runGradeReport(PlayerProfile* profile, const char* method, const std::function<std::string()>& params)
{
    if (offline.load())
        return;
    while (busy.exchange(true, std::memory_order_acquire)) {
        if (stopping_.load())
            return;
        platform::sleepMs(100);
    }
    struct Release {
        std::atomic<bool>& busy;
        ~Release() { busy.store(false, std::memory_order_release); }
    } release{busy};
    Reply reply = sendRequest(buildRequestUrl(method, params()));
    // No answer or no document: the profile keeps its grade (the reply of an earlier request is never
    // taken for this one).
    if (!reply.received || !reply.root)
        return;
    GradeReply g = readGradeReply(*reply.root);
    profile->setGrade(g.grade, g.gradeName, g.level, g.weaponLevel);
}

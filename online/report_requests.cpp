// Grade and death reports: threads of their own that take the busy mark one after the other; and the
// departure from a game, the tournament's scores and the player's track, each on a thread of its own.
#include "online/player_profile.h"
#include "online/web_client.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

void WebClient::startSetTournois(std::shared_ptr<const PlayerProfile> profile, int32_t tournamentKey, int32_t round,
                                 int32_t score1, int32_t score2)
{
    if (!profile || stopping_.load())
        return;
    std::shared_ptr<const PlayerProfile> who = accountCopy(*profile);
    try {
        startThread([this, who, tournamentKey, round, score1, score2] {
            set_tournois(*who, tournamentKey, round, score1, score2);
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "tournament report dropped: %s\n", e.what());
    }
}

void WebClient::startSetMp3(const PlayerProfile& profile, int32_t trackId)
{
    if (stopping_.load())
        return;
    {
        std::lock_guard<std::mutex> g(trackLock_);
        trackWho_ = accountCopy(profile);
        trackNext_ = trackId;
        // A thread on its way sends this one after its own: two at once could reach the service in either
        // order, and it would keep a track the player has left.
        if (trackRunning_)
            return;
        trackRunning_ = true;
    }
    try {
        startThread([this] {
            for (;;) {
                std::shared_ptr<const PlayerProfile> who;
                int32_t id = 0;
                {
                    std::lock_guard<std::mutex> g(trackLock_);
                    if (!trackWho_ || stopping_.load()) {
                        trackRunning_ = false;
                        return;
                    }
                    who = std::move(trackWho_);
                    trackWho_.reset();
                    id = trackNext_;
                }
                set_mp3(*who, id);
            }
        });
    } catch (const std::system_error& e) {
        std::lock_guard<std::mutex> g(trackLock_);
        trackRunning_ = false;
        trackWho_.reset();
        std::fprintf(stderr, "track report dropped: %s\n", e.what());
    }
}

void WebClient::startGetNiveauGrade(PlayerProfile* profile)
{
    if (!profile || stopping_.load())
        return;
    // One grade request at a time: kills that come while one is on its way ask for one more after it, so
    // the profile ends with the grade of the last kill however many came. Each ask leaves the id it is for:
    // the thread never reads the profile's, which the login screens may change meanwhile.
    gradeProfile_.store(profile);
    gradeId_.store(profile->id);
    gradeAgain_.store(true);
    if (gradeRunning_.exchange(true))
        return;
    try {
        startThread([this] {
            do {
                gradeAgain_.store(false);
                PlayerProfile* p = gradeProfile_.load();
                const int32_t id = gradeId_.load();
                runGradeReport(p, "get_niveau_grade", [id] { return "J=" + std::to_string(id); });
                gradeRunning_.store(false);
                // A new ask after the clear above runs here, unless its own caller already started a thread.
            } while (gradeAgain_.load() && !stopping_.load() && !gradeRunning_.exchange(true));
        });
    } catch (const std::system_error& e) {
        gradeRunning_.store(false);
        std::fprintf(stderr, "grade report dropped: %s\n", e.what());
    }
}

void WebClient::startSeFaireTuer(PlayerProfile* profile, int32_t killerId, int32_t victimGameId, int32_t killerGameId,
                                 uint8_t headshot)
{
    if (!profile || stopping_.load())
        return;
    // Sent as they are now: the thread never reads the profile's id and password, which the login screens
    // may change meanwhile.
    const int32_t id = profile->id;
    const std::string password(profile->password, strnlen(profile->password, sizeof profile->password));
    try {
        startThread([=, this] {
            runGradeReport(profile, "se_faire_tuer", [=] {
                return "V=" + std::to_string(id) + "&P=" + password + "&T=" + std::to_string(killerId) +
                       "&PV=" + std::to_string(victimGameId) + "&PT=" + std::to_string(killerGameId) +
                       "&HS=" + (headshot ? "1" : "0");
            });
        });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "death report dropped: %s\n", e.what());
    }
}

void WebClient::startLeaveReport(const PlayerProfile& profile, int32_t gameId, int32_t kills, int32_t deaths,
                                 bool removeGame, int32_t serverKey)
{
    if (stopping_.load())
        return;
    std::shared_ptr<const PlayerProfile> who = accountCopy(profile);
    auto reported = [this] {
        std::lock_guard<std::mutex> g(leaveLock_);
        --leaveReports_;
        leaveDone_.notify_all();
    };
    {
        std::lock_guard<std::mutex> g(leaveLock_);
        ++leaveReports_;
    }
    try {
        startThread([=, this] {
            quitter_server(*who, gameId, kills, deaths);
            if (removeGame && !stopping_.load())
                delete_server(serverKey, *who);
            reported();
        });
    } catch (const std::system_error& e) {
        reported();
        std::fprintf(stderr, "leave report dropped: %s\n", e.what());
    }
}

void WebClient::waitForLeaveReports()
{
    const auto bound = std::chrono::milliseconds(2 * std::max(httpOptions.totalTimeoutMs, 0));
    std::unique_lock<std::mutex> g(leaveLock_);
    leaveDone_.wait_for(g, bound, [this] { return leaveReports_ == 0 || stopping_.load(); });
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

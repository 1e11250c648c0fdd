// Account-service client: scrambled request URLs, synchronous exchanges, and the request threads.
#pragma once

#include "online/account_replies.h"
#include "online/chat_protocol.h"
#include "platform/web/http_get.h"
#include "platform/web/xml_dom.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct PlayerProfile;
struct LoginRequest;
struct ServerList;
struct DownloadList;
class CPhysEnv;

// The environment variable that holds the scramble key shared with the account service (decimal or
// 0x-hexadecimal); without it the built-in key applies.
inline constexpr const char* kScrambleKeyVariable = "VANTORELLE_SCRAMBLE_KEY";
inline constexpr uint32_t kDefaultScrambleKey = 0x5A17C3E9u;
// The key from the setting, or the built-in one when the setting is absent or not a 32-bit number.
uint32_t scrambleKeySetting();

// "1" followed by each byte of text, exclusive-or'ed with key byte (p mod 4), lowest key byte first, as
// two upper-case hex digits.
std::string scrambleText(const std::string& text, uint32_t key);

// The caption and text of the account-service error report.
inline constexpr const char* kServiceErrorCaption = "VANTORELLE";
inline constexpr const char* kServiceErrorText = "erreur accés xml";

class WebClient {
public:
    // Reads the scramble key setting.
    WebClient();
    explicit WebClient(uint32_t key);
    // Stops and joins the request threads.
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    std::atomic<bool> offline{false};
    const int32_t protocolVersion = 151;
    // 0 not started, 1 running, 2 finished; the login request is filled before 2 (release order), so a
    // reader that sees 2 with an acquire load also sees all of it.
    std::atomic<int32_t> loginThreadState{0};
    // Claimed by a report thread while it talks to the service, so the two kinds run one after the other.
    std::atomic<bool> busy{false};
    const uint32_t scrambleKey;
    // Time-outs of every exchange (tests shorten them): a dead or silent service ends each request within
    // 5 s. The menu's requests run on request threads, so the window never waits for them.
    platform::HttpOptions httpOptions{5000, 5000, 5000};
    // The data folder whose map/ and music mp3/ folders the offline catalogues list.
    std::string dataDir = "data";

    void setOffline(bool on) { offline.store(on); }
    // Base address "http://" + host; a host given with "http://" or "https://" is kept as it is. The host
    // may carry ":port".
    void setAccountHost(const std::string& host);
    std::string baseUrl() const;

    // baseUrl + "/script/vantorelle/xml_layer.php?crypt=" + the scrambled "method=M&PARAMS&LAVERSION=151".
    std::string buildRequestUrl(const char* method, const std::string& params) const;

    // One exchange. received: the service answered (whatever the HTTP status); root: the reply's root
    // element when it is well-formed XML. Each request has its own parsed reply: threads share none.
    struct Reply {
        bool received = false;
        std::optional<platform::XmlNode> root;
    };
    Reply sendRequest(const std::string& url);

    // ---- login and account
    // The account id for a login and password, 0 when the service gives none.
    int32_t get_id(const char* login, const char* password);
    // Starts the login thread (once per process: loginThreadState never returns to 0) for the profile's id
    // and password. The thread writes only the request it returns, which starts with the profile's login
    // fields and the chat host and ends with the reply's values and a LoginResult code; once the state is 2
    // the asker copies it into its own records (applyLoginRequest).
    std::shared_ptr<LoginRequest> startInfoJoueur(const PlayerProfile& profile, const char* chatHost,
                                                  const char* macText);

    // ---- server list and game registration
    int get_server(ServerList& list, const PlayerProfile& profile);
    int32_t set_server(const PlayerProfile& profile, const char* mapName, uint16_t modeBits, int32_t maxPlayers,
                       const char* mapMd5, const char* rules, uint8_t privateGame, const char* weaponMask,
                       uint8_t thirdPerson, uint8_t fallingDamage, uint8_t antiLag);
    int32_t joinserver(const PlayerProfile& profile, int32_t serverKey);
    int quitter_server(const PlayerProfile& profile, int32_t gameId, int32_t kills, int32_t deaths);
    int delete_server(int32_t serverKey, const PlayerProfile& profile);
    // The menu's departure from a game, on a request thread so that the frame never waits for it:
    // quitter_server with the profile's id, password and score as they are now, then, for a host
    // (removeGame), delete_server of its game serverKey, in this order.
    void startLeaveReport(const PlayerProfile& profile, int32_t gameId, int32_t kills, int32_t deaths, bool removeGame,
                          int32_t serverKey);
    // Waits until the departures started before have been reported, at most as long as their two exchanges
    // may take; get_server calls it, so that the list it asks for no longer holds a game just left. Never
    // from the frame.
    void waitForLeaveReports();

    // ---- catalogues
    int get_map(DownloadList& list, const PlayerProfile& profile);
    int get_mp3(DownloadList& list, const PlayerProfile& profile);
    int set_mp3(const PlayerProfile& profile, int32_t trackId);
    // set_mp3 on a request thread (the frame never waits on the service), with the profile's id and password
    // as they are when it is asked. One at a time and in the order asked: a track asked for while another is on
    // its way is sent after it, and of several asked meanwhile only the last, so the service keeps the track
    // the player chose last.
    void startSetMp3(const PlayerProfile& profile, int32_t trackId);
    // ---- map objects
    // Appends a boxed and placed body for every object of the map whose type is above 0 (at most
    // kMaxMapObjects a reply; objects with a value that is not finite or beyond +-65536 are left out). Returns 0.
    static constexpr int kMaxMapObjects = 256;
    int get_objet(std::vector<std::unique_ptr<CPhysEnv>>& objects, const PlayerProfile* profile, const char* mapName);

    // ---- tournaments: 0 offline (nothing sent) or when sent, 1 when the transport failed
    int set_tournois(const PlayerProfile& profile, int32_t tournamentKey, int32_t round, int32_t score1, int32_t score2);

    // ---- readers of the chat server's pushes (already reduced by sanitizeChatText); each parses a
    // document of its own, so the chat thread shares nothing with the requests.
    static ChatMessageKind classifyChatMessage(std::string_view text);
    // The last pseudo and msg children of a racine push; false for any other push.
    static bool decodeChatLine(std::string_view text, std::string& pseudo, std::string& msg);
    // Each LINE child of a SCROLL push (cut to 198 characters) followed by one blank.
    static std::string decodeScrollText(std::string_view text);

    // ---- grade and death reports, each on a thread of its own; one grade request at most is in flight (a
    // grade asked for meanwhile is requested once after it). Each sends the profile's id (and password) as they
    // are when it is started, never reading them on its thread; the reply's grade goes to the profile
    // (PlayerProfile::setGrade, under its gradeLock).
    void startGetNiveauGrade(PlayerProfile* profile);
    void startSeFaireTuer(PlayerProfile* profile, int32_t killerId, int32_t victimGameId, int32_t killerGameId,
                          uint8_t headshot);
    // set_tournois on a thread of its own (the host's frame never waits on the service), with the profile's
    // id and password as they are when it is started.
    void startSetTournois(std::shared_ptr<const PlayerProfile> profile, int32_t tournamentKey, int32_t round,
                          int32_t score1, int32_t score2);

    // Runs body on a request thread of this client (joined by shutdown), for a caller whose frame must not
    // wait on the service; false, without running it, once the client is stopping or no thread can start.
    bool startRequest(std::function<void()> body);

    // Ends waiting report threads, cancels exchanges and parses in progress and joins every request thread.
    // Called before the profile and the Engine fields the threads write are freed.
    void shutdown();
    // Number of request threads not yet joined (finished ones are joined when the next one starts).
    std::size_t threadCount();
    // Number of request threads still running.
    std::size_t runningThreads();
    // Number of replies being parsed right now.
    int parsesInProgress() const { return parsing_.load(); }

private:
    void startThread(std::function<void()> body);
    void runLogin(LoginRequest& request, std::string macText);
    void runGradeReport(PlayerProfile* profile, const char* method, const std::function<std::string()>& params);
    int sendUnread(const char* method, const std::string& params);
    int readCatalogue(DownloadList& list, const PlayerProfile& profile, bool maps);
    void scanFolder(DownloadList& list, const char* folder, const char* suffix, bool maps);

    mutable std::mutex baseLock_;
    std::string baseUrl_ = "http://localhost";
    std::atomic<bool> stopping_{false};
    // The grade request in flight (gradeRunning_) and whether another is due after it: the profile its reply
    // goes to and the account id it asks for, as the last ask left them.
    std::atomic<bool> gradeRunning_{false}, gradeAgain_{false};
    std::atomic<PlayerProfile*> gradeProfile_{nullptr};
    std::atomic<int32_t> gradeId_{0};
    std::atomic<int> parsing_{0};
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersLock_;
    std::vector<Worker> workers_;
    // The track to send next (trackWho_ null: none) and whether a thread is sending, all under trackLock_.
    std::mutex trackLock_;
    std::shared_ptr<const PlayerProfile> trackWho_;
    int32_t trackNext_ = 0;
    bool trackRunning_ = false;
    std::mutex leaveLock_;
    std::condition_variable leaveDone_;
    int leaveReports_ = 0; // departures being reported, under leaveLock_
};

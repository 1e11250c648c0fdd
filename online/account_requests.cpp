// Login and account requests: get_id, the login thread, the adapter address.
#include "online/adapter_mac.h"
#include "online/login_request.h"
#include "online/player_profile.h"
#include "online/text_fields.h"
#include "online/web_client.h"

#include "platform/core/error_sink.h"
#include "platform/web/adapter_address.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

const char kOutageBanner[] =
    "*****************************Vantorelle***Serveur Hors Service ou en Maintenance ou inactif a jamais.. "
    "essayez plus tard   *********************************************************";

void reportServiceError() { platform::messageBox(kServiceErrorCaption, kServiceErrorText); }

} // namespace

// It returns 0 for a null out, a negative index or an index past the adapter list, and out is then
// left unchanged.
int getAdapterMac(int lanaIndex, char* out, const std::string& sysNetDir)
{
    if (!out || lanaIndex < 0)
        return 0;
    std::vector<std::string> macs = platform::adapterAddresses(sysNetDir);
    if (static_cast<std::size_t>(lanaIndex) >= macs.size())
        return 0;
    // 13 bytes are the 12 hex digits plus the terminating NUL from c_str().
    std::memcpy(out, macs[lanaIndex].c_str(), 13);
    return 1;
}

// A null login or password is sent as empty. Both a missing reply and a reply without a document
// give 0, but only the second shows the error box.
int32_t WebClient::get_id(const char* login, const char* password)
{
    std::string params = std::string("LELOGIN=") + (login ? login : "") + "&LEPASS=" + (password ? password : "") +
                         "&LESOFT=2";
    Reply reply = sendRequest(buildRequestUrl("get_id", params));
    if (!reply.received)
        return 0;
    if (!reply.root) {
        reportServiceError();
        return 0;
    }
    return readAccountId(*reply.root);
}

// A self-copy returns at once, because scoped_lock on the same mutex twice would lock it twice. id
// and password are not copied.
void copyLoginFields(const PlayerProfile& from, PlayerProfile& to)
{
    if (&from == &to)
        return;
    to.score = from.score;
    copyField(to.name, from.name);
    copyField(to.trackName, from.trackName);
    to.trackId = from.trackId;
    to.outfit = from.outfit;
    copyField(to.message1, from.message1);
    copyField(to.message2, from.message2);
    copyField(to.message3, from.message3);
    copyField(to.message4, from.message4);
    copyField(to.banner, from.banner);
    copyField(to.panelText, from.panelText);
    copyField(to.statsText, from.statsText);
    to.isOperator = from.isOperator;
    to.validated = from.validated;
    // scoped_lock takes both locks with deadlock avoidance, so two copies in opposite directions
    // cannot deadlock; only the grade fields are copied under it.
    std::scoped_lock both(from.gradeLock, to.gradeLock);
    to.weaponLevel = from.weaponLevel;
    to.level = from.level;
    to.grade = from.grade;
    copyField(to.gradeName, from.gradeName);
}

void applyLoginRequest(const LoginRequest& request, PlayerProfile& profile, char* chatHost, std::size_t chatHostSize)
{
    // The frame calls this only after the state reads 2, when the thread no longer writes the
    // request.
    copyLoginFields(request.profile, profile);
    if (chatHost)
        copyField(chatHost, chatHostSize, request.chatHost);
}

std::shared_ptr<LoginRequest> WebClient::startInfoJoueur(const PlayerProfile& profile, const char* chatHost,
                                                         const char* macText)
{
    // The thread works on a request of its own; the frame takes it over once the state is 2.
    auto request = std::make_shared<LoginRequest>();
    // id and password are copied here because copyLoginFields leaves them out, and runLogin sends
    // them.
    request->profile.id = profile.id;
    copyField(request->profile.password, profile.password);
    copyLoginFields(profile, request->profile);
    copyField(request->chatHost, chatHost ? chatHost : "");
    // The state is 1 before the thread exists, so the menu sees a login in progress at once.
    loginThreadState.store(1, std::memory_order_release);
    std::string mac = macText ? macText : "";
    try {
        if (stopping_.load())
            throw std::system_error(std::make_error_code(std::errc::operation_canceled));
        // The lambda holds the shared_ptr, so the request outlives the caller's copy; the address
        // text is captured by value.
        startThread([this, request, mac] { runLogin(*request, mac); });
    } catch (const std::system_error&) {
        // No thread: the menu must still see the login end, as an unreachable service.
        request->result = static_cast<int32_t>(LoginResult::Unreachable);
        loginThreadState.store(2, std::memory_order_release);
    }
    return request;
}

void WebClient::runLogin(LoginRequest& request, std::string macText)
{
    loginThreadState.store(1, std::memory_order_release);
    auto finish = [&](LoginResult code) {
        // The result is written before the release store of 2, so a reader that loads 2 with
        // acquire sees the result.
        request.result = static_cast<int32_t>(code);
        loginThreadState.store(2, std::memory_order_release);
    };
    PlayerProfile* profile = &request.profile;
    // The outage banner goes in first; a SCROLL element in the reply replaces it, and every
    // failure path keeps it.
    copyField(profile->banner, kOutageBanner);
    // Offline, the profile gets fixed values, nothing is sent, and the result is Offline (0).
    if (offline.load()) {
        copyField(profile->name, "BETA-TESTEUR");
        copyField(profile->message1, "DEBUG");
        copyField(profile->message2, "MODE");
        copyField(profile->message3, "ON");
        copyField(profile->message4, "-*--*-");
        copyField(profile->panelText, "-*--*-");
        copyField(profile->statsText, "-*--*-");
        profile->outfit = 0;
        copyField(profile->trackName, "pexo_1");
        profile->trackId = 1;
        profile->isOperator = true;
        profile->validated = true;
        finish(LoginResult::Offline);
        return;
    }
    std::string params = "LENUM=" + std::to_string(profile->id) + "&LEPASS=" + profile->password + "&LAMAC=" + macText;
    Reply reply = sendRequest(buildRequestUrl("info_joueur", params));
    if (!reply.received) {
        finish(LoginResult::Unreachable);
        return;
    }
    if (!reply.root) {
        finish(LoginResult::NoDocument);
        return;
    }
    ReplyRead read = ReplyRead::Complete;
    // The reply's ZEPHCHAT goes into the request's own chatHost buffer; a ReadError turns the
    // result into Refused and shows the error box.
    LoginResult code = applyLoginReply(*reply.root, *profile, request.chatHost, sizeof request.chatHost, read);
    if (read == ReplyRead::ReadError) {
        reportServiceError();
        code = LoginResult::Refused;
    }
    finish(code);
}

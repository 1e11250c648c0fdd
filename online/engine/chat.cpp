// The Engine's side of the chat: applying the server's pushes on the main thread, and the senders.
#include "core/engine.h"

#include "online/chat_client.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "ui/cchat.h"
#include "ui/news_ticker.h"

namespace {
constexpr uint16_t kChatPort = 2001;
constexpr int kChatSound = 33;
constexpr int kDisarmSound = 29;
constexpr int32_t kDisarmedSkin = 14;
} // namespace

// Allows one attempt or one connection at a time, and none when no server is configured. A
// finished attempt always leaves an object in chatSocket, so a failed connect is not retried here
// while that object exists.
void Engine::startChatConnect()
{
    if (chatSocket || chatConnect || config.chatServer[0] == '\0')
        return;
    ChatOptions options;
    options.connectTimeoutMs = chatConnectTimeoutMs;
    chatConnect = std::make_unique<ChatConnectAttempt>(config.chatServer, kChatPort, options);
}

// Steps with the default wait of 0, so the frame is never held. Once a result arrives the attempt
// is dropped, and only result 0 reports a connection.
void Engine::stepChatConnect()
{
    if (!chatConnect)
        return;
    const std::optional<int> result = chatConnect->step(chatSocket);
    if (!result)
        return;
    chatConnect.reset();
    if (messagePanel)
        messagePanel->add(*result == 0 ? "Connexion au serveur ZephChat " : "Connexion au serveur ZephChat impossible", 2);
}

// Steps the connect first, so a connection made this frame is drained at once. Pushes are applied
// in the order they were received.
void Engine::applyChatPushes()
{
    stepChatConnect();
    if (!chatSocket)
        return;
    for (const std::string& push : chatSocket->takePushes())
        onChatServerMessage(push);
}

// Each kind changes Engine state directly on the main thread; None, Who and M are ignored.
void Engine::onChatServerMessage(const std::string& text)
{
    if (text.empty())
        return;
    switch (WebClient::classifyChatMessage(text)) {
    // When chat is disabled, a line is dropped with no sound. The name is cut to Cchat::kMaxText
    // before the ':' is added.
    case ChatMessageKind::ChatLine: {
        if (!chatEnabled)
            return;
        playSoundAt(kChatSound, 0.f, 0.f, 0.f);
        std::string pseudo, msg;
        WebClient::decodeChatLine(text, pseudo, msg);
        if (messagePanel)
            messagePanel->add(pseudo.substr(0, Cchat::kMaxText) + ":" + msg, 2);
        return;
    }
    case ChatMessageKind::Kick:
        if (operatorMode)
            return;
        menuMode = true;
        kicked = 1;
        if (messagePanel)
            messagePanel->add("tu a ete vire par un admin", 2);
        return;
    case ChatMessageKind::DisarmOn: {
        // The skin is saved only when night mode turns on from off, so a repeated DisarmOn never
        // saves the disarmed skin. A negative skin is neither saved nor changed.
        int32_t skin = localPlayerSkin();
        if (!nightMode && skin >= 0) {
            savedSkin = skin;
            selectLocalPlayerSkin(kDisarmedSkin);
        }
        nightMode = true;
        if (playerCount > 0) {
            Vec3f p = localPlayerPosition();
            playSoundAt(kDisarmSound, p.x, p.y, p.z);
        }
        return;
    }
    case ChatMessageKind::DisarmOff:
        // Restores the saved skin only when leaving night mode, and only its low byte.
        if (nightMode && localPlayerSkin() >= 0)
            selectLocalPlayerSkin(savedSkin & 0xFF);
        nightMode = false;
        if (playerCount > 0) {
            Vec3f p = localPlayerPosition();
            playSoundAt(kDisarmSound, p.x, p.y, p.z);
        }
        return;
    case ChatMessageKind::Ticker:
        if (newsTicker)
            newsTicker->setText(WebClient::decodeScrollText(text));
        return;
    case ChatMessageKind::ListenOff: listenMode = false; return;
    case ChatMessageKind::ListenOn: listenMode = true; return;
    // The storm flag and the flash value move together; sendPresence reports any nonzero flash as
    // on.
    case ChatMessageKind::StormOff:
        stormOn = false;
        stormFlash = 0.f;
        return;
    case ChatMessageKind::StormOn:
        stormOn = true;
        stormFlash = 1.f;
        return;
    case ChatMessageKind::None:
    case ChatMessageKind::Who:
    case ChatMessageKind::M:
        return;
    }
}

namespace {
// Returns 1 in every case, sent or not; the result of sendMessage is not passed on.
int sendLine(Engine& e, const std::string& text, bool privateLine)
{
    if (!e.profile || text.empty() || !e.chatSocket || e.profile->name[0] == '\0')
        return 1;
    e.chatSocket->sendMessage(formatChatLine(e.profile->name, text, privateLine));
    return 1;
}
} // namespace

int Engine::sendPublicChat(const std::string& text) { return sendLine(*this, text, false); }

int Engine::sendPrivateChat(const std::string& text) { return sendLine(*this, text, true); }

void Engine::sendPresence()
{
    // Sends no presence in LAN mode, without a connection, or without a named profile.
    if (!profile || lanMode || !chatSocket || profile->name[0] == '\0')
        return;
    PresenceInputs in;
    in.name = profile->name;
    in.score = profile->score;
    in.state = state;
    in.protocolVersion = web ? web->protocolVersion : 151;
    in.serverKey = serverKey;
    // Checks the index against the list's capacity before reading the selected map's name.
    if (mapList && selectedMap >= 0 && selectedMap < DownloadList::kCapacity)
        in.selectedMapName = mapList->entries[selectedMap].name;
    in.downloadReceiving = downloadState == DownloadState::Receive;
    in.mapName = mapName;
    in.downloadPercent = downloadPercent();
    in.playerCount = playerCount;
    in.ctfMode = ctfMode;
    in.teamMode = teamMode;
    // The team score is read only with players in a team mode: team 0 reads scoreGign and any
    // other team reads scoreTerro.
    if (playerCount > 0 && (ctfMode || teamMode)) {
        in.firstPlayerTeam = firstPlayerTeam();
        in.teamScore = in.firstPlayerTeam == 0 ? scoreGign : scoreTerro;
    }
    // With no players, life is reported as 100.
    in.life = playerCount > 0 ? localPlayerHealth() : 100;
    in.playerId = profile->id;
    in.isHost = hosting != 0;
    in.disarmed = nightMode;
    in.listening = listenMode;
    in.stormFlash = stormFlash != 0.f;
    chatSocket->sendMessage(formatPresence(in));
}

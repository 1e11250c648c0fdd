// The chat protocol's pure parts: outgoing messages, the character filter, frame splitting and the
// presence record. Frames on the wire are one XML document followed by one zero byte.
#pragma once

#include "core/menu_state.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest message either side handles: a frame's text without its zero byte.
inline constexpr std::size_t kChatMaxMessage = 65535;

// The kind of a server push, decided by its root element (and the text for NIGHT and STORM).
enum class ChatMessageKind : int32_t {
    None = 0,
    ChatLine = 1,
    Who = 2,
    Kick = 3,
    DisarmOn = 4,
    DisarmOff = 5,
    Ticker = 6,
    M = 7,
    ListenOff = 8,
    ListenOn = 9,
    StormOff = 10,
    StormOn = 11,
};

// Keeps blanks, '/' to 'Z' (slash, digits, ":;<=>?@", capitals) and 'a' to 'z'; every other byte becomes
// a blank. The result has the same length.
std::string sanitizeChatText(std::string_view src);

// Appends text with & < > " written as entities, stopping before the output would exceed budget bytes
// (never inside an entity). Returns the number of input bytes taken.
std::size_t appendXmlEscaped(std::string& out, std::string_view text, std::size_t budget);

// "<racine><pseudo>NAME</pseudo><msg>TEXT</msg></racine>", with "<priv>oui</priv>" before the close for a
// private line. Name and text are escaped; the text is cut so the message stays within kChatMaxMessage.
std::string formatChatLine(std::string_view name, std::string_view text, bool privateLine);

// What the presence record is made of, as the frame sees it.
struct PresenceInputs {
    std::string name;
    int32_t score = 0;
    MenuState state = MenuState::MainMenu;
    int32_t protocolVersion = 151;
    int32_t serverKey = 0;
    std::string selectedMapName; // the map picked in the game-creation list
    bool downloadReceiving = false;
    std::string mapName;
    int32_t downloadPercent = 0;
    int32_t playerCount = 0;
    bool ctfMode = false;
    bool teamMode = false;
    int32_t firstPlayerTeam = 0; // team of the first player of the list
    int32_t teamScore = 0;       // score of that team
    int32_t life = 100;
    int32_t playerId = 0;
    bool isHost = false;
    bool disarmed = false;
    bool listening = false;
    bool stormFlash = false;
};
// The presence record for the current situation (one of the four forms); texts are escaped.
std::string formatPresence(const PresenceInputs& in);

// The site text of the first presence form for a menu state.
std::string presenceSite(MenuState state, int32_t protocolVersion, int32_t serverKey, std::string_view selectedMapName);

// Splits a received byte stream into messages at each zero byte. A message longer than kChatMaxMessage
// is dropped with everything up to its zero byte; empty messages are skipped. Memory stays bounded by
// the largest message.
class ChatFrameSplitter {
public:
    // Appends received bytes; complete messages are added to out.
    void feed(const char* data, std::size_t size, std::vector<std::string>& out);
    // Bytes held of a message not yet complete.
    std::size_t pending() const { return partial_.size(); }
    // Oversize messages dropped so far.
    std::size_t dropped() const { return dropped_; }

private:
    std::string partial_;
    bool skipping_ = false;
    std::size_t dropped_ = 0;
};

// Chat message formats, character filter, frame splitter and presence record.
#include "online/chat_protocol.h"

#include "core/menu_state.h"

#include <cstdio>
#include <cstring>

// Replaces bytes in a copy instead of removing them, so positions match the input. For example,
// "Salut, toi!" becomes "Salut  toi " with the comma and the '!' blanked. A two-byte UTF-8 letter
// becomes two blanks.
std::string sanitizeChatText(std::string_view src)
{
    std::string out(src);
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        bool keep = c == ' ' || (c >= '/' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!keep)
            ch = ' ';
    }
    return out;
}

// used counts output bytes against budget. An entity is written whole or not at all, and the loop
// stops at the first character that does not fit, even if later plain characters would. For
// example, "a&b" with budget 5: 'a' takes 1, "&amp;" would need 6 in total, so only "a" is
// appended and 1 is returned.
std::size_t appendXmlEscaped(std::string& out, std::string_view text, std::size_t budget)
{
    std::size_t used = 0, taken = 0;
    for (char c : text) {
        const char* piece = nullptr;
        switch (c) {
        case '&': piece = "&amp;"; break;
        case '<': piece = "&lt;"; break;
        case '>': piece = "&gt;"; break;
        case '"': piece = "&quot;"; break;
        default: break;
        }
        std::size_t n = piece ? std::strlen(piece) : 1;
        if (used + n > budget)
            break;
        if (piece)
            out += piece;
        else
            out += c;
        used += n;
        ++taken;
    }
    return taken;
}

std::string formatChatLine(std::string_view name, std::string_view text, bool privateLine)
{
    static constexpr std::string_view kOpen = "<racine><pseudo>";
    static constexpr std::string_view kMid = "</pseudo><msg>";
    static constexpr std::string_view kPriv = "</msg><priv>oui</priv></racine>";
    static constexpr std::string_view kEnd = "</msg></racine>";
    std::string out;
    out += kOpen;
    // Names are short (30 bytes in the profile); the text gets what the frame has left.
    appendXmlEscaped(out, name, 1024);
    out += kMid;
    std::size_t tail = privateLine ? kPriv.size() : kEnd.size();
    // The text's budget is whatever kChatMaxMessage leaves after the head already written and the
    // chosen tail, so the finished message stays within the splitter's limit. Where head plus tail
    // would exceed it, the budget is 0 and the text is left out, instead of the unsigned
    // subtraction wrapping around.
    std::size_t budget = kChatMaxMessage > out.size() + tail ? kChatMaxMessage - out.size() - tail : 0;
    appendXmlEscaped(out, text, budget);
    out += privateLine ? kPriv : kEnd;
    return out;
}

namespace {
// Caps the escaped output at 4096 bytes, so longer input is cut without any sign.
std::string escaped(std::string_view text)
{
    std::string out;
    appendXmlEscaped(out, text, 4096);
    return out;
}
} // namespace

// The formatted cases go through a 160-byte buffer, and the map name is cut to 100 bytes. Nothing
// is escaped here; formatPresence escapes the returned site.
std::string presenceSite(MenuState state, int32_t protocolVersion, int32_t serverKey, std::string_view selectedMapName)
{
    char buf[160];
    switch (state) {
    case MenuState::MainMenu:
        std::snprintf(buf, sizeof buf, "Connexion v%d", protocolVersion);
        return buf;
    case MenuState::ServerList:
        return "Liste des parties";
    case MenuState::NoProfile:
        return "Recherche session";
    case MenuState::SessionSearch:
        std::snprintf(buf, sizeof buf, "Rejoindre  %d", serverKey);
        return buf;
    case MenuState::CreateGame:
        return "Creation " + std::string(selectedMapName.substr(0, 100));
    default:
        // The presence text names the other states by their number.
        std::snprintf(buf, sizeof buf, "Etat %i", static_cast<int>(state));
        return buf;
    }
}

// Chooses one of four forms. No players with a download receiving gives the map name with its
// percent. No players otherwise gives the menu site. Players while JoinConnecting gives the player
// count. Anything else gives the in-game record. The escaped name is joined outside buf, so only
// escaped's 4096-byte cap limits it.
std::string formatPresence(const PresenceInputs& in)
{
    const std::string name = escaped(in.name);
    char buf[512];
    if (in.playerCount < 1) {
        if (in.downloadReceiving) {
            std::snprintf(buf, sizeof buf, "</pseudo><site>Dans le jeu</site><map>%s %i/100</map><score>%i</score><life>0</life></who>",
                          escaped(in.mapName.substr(0, 100)).c_str(), in.downloadPercent, in.score);
            return "<who><pseudo>" + name + buf;
        }
        std::string site = escaped(presenceSite(in.state, in.protocolVersion, in.serverKey, in.selectedMapName));
        std::snprintf(buf, sizeof buf, "</site><score>%i</score></who>", in.score);
        return "<who><pseudo>" + name + "</pseudo><site>" + site + buf;
    }
    if (in.state == MenuState::JoinConnecting) {
        std::snprintf(buf, sizeof buf, "</pseudo><site>CNX JOUEUR %i</site><score>%i</score></who>", in.playerCount, in.score);
        return "<who><pseudo>" + name + buf;
    }
    // Stays empty when neither mode is on, which leaves just the blank after the map name.
    char modeText[32] = "";
    if (in.ctfMode)
        std::snprintf(modeText, sizeof modeText, "CTF #%d", in.firstPlayerTeam + 1);
    else if (in.teamMode)
        std::snprintf(modeText, sizeof modeText, "TEAM #%d", in.firstPlayerTeam + 1);
    // In CTF or team mode the score sent is the first player's team score; otherwise it is the
    // player's own score.
    int32_t score = (in.ctfMode || in.teamMode) ? in.teamScore : in.score;
    // MODE packs the two flags: CTF alone gives 1, team alone gives 2, both give 3. STORM is
    // written inverted, "0" while the flash is on, which matches the inverted reading in
    // classifyChatMessage.
    std::snprintf(buf, sizeof buf,
                  "</map><score>%i</score><life>%i</life><id_player>%i</id_player><host>%i</host><MODE>%i</MODE>"
                  "<DESARME>%s</DESARME><ECOUTE>%s</ECOUTE><STORM>%s</STORM></who>",
                  score, in.life, in.playerId, in.isHost ? 1 : 0, (in.ctfMode ? 1 : 0) + 2 * (in.teamMode ? 1 : 0),
                  in.disarmed ? "1" : "0", in.listening ? "1" : "0", in.stormFlash ? "0" : "1");
    char head[64];
    std::snprintf(head, sizeof head, "</pseudo><site>Partie en cours v%d</site><map>", in.protocolVersion);
    return "<who><pseudo>" + name + head + escaped(in.mapName.substr(0, 100)) + " " + modeText + buf;
}

// memchr finds each zero byte, and the bytes before it are added to partial_ unless that would
// pass kChatMaxMessage. In that case the message is discarded and skipping_ swallows everything up
// to the next zero byte, counting one drop. A message may span any number of calls. For example,
// feeding "ab\0\0c" yields "ab", skips the empty message and keeps "c" pending.
void ChatFrameSplitter::feed(const char* data, std::size_t size, std::vector<std::string>& out)
{
    const char* end = data + size;
    while (data < end) {
        const char* zero = static_cast<const char*>(std::memchr(data, 0, std::size_t(end - data)));
        const char* stop = zero ? zero : end;
        std::size_t n = std::size_t(stop - data);
        if (!skipping_) {
            if (partial_.size() + n > kChatMaxMessage) {
                skipping_ = true;
                partial_.clear();
                partial_.shrink_to_fit();
            } else {
                partial_.append(data, n);
            }
        }
        if (!zero)
            break;
        if (skipping_) {
            skipping_ = false;
            ++dropped_;
        } else if (!partial_.empty()) {
            out.push_back(std::move(partial_));
        }
        // Puts the moved-from string back into a known empty state before the next message starts.
        partial_.clear();
        data = zero + 1;
    }
}

// The XML readers of the chat server's pushes: the kind of a push, a chat line, the ticker text.
#include "online/web_client.h"

#include "platform/web/xml_dom.h"

#include <optional>

namespace {
// Shared by the three readers, so each one turns away empty text and anything longer than
// kChatMaxMessage before any parsing, the same limit the frame splitter applies to received
// messages.
std::optional<platform::XmlNode> parsePush(std::string_view text)
{
    if (text.empty() || text.size() > kChatMaxMessage)
        return std::nullopt;
    return platform::parseXmlDocument(text.data(), text.size());
}
} // namespace

// The root element's name decides the kind, and only NIGHT and STORM also read the text. A push
// that does not parse, or has an unknown root, is None. For example, a NIGHT whose text is exactly
// "0" gives DisarmOff, while any other text, empty included, gives DisarmOn.
ChatMessageKind WebClient::classifyChatMessage(std::string_view text)
{
    std::optional<platform::XmlNode> root = parsePush(text);
    if (!root)
        return ChatMessageKind::None;
    const std::string& n = root->name;
    if (n == "who")
        return ChatMessageKind::Who;
    if (n == "racine")
        return ChatMessageKind::ChatLine;
    if (n == "NIGHT")
        return root->text() == "0" ? ChatMessageKind::DisarmOff : ChatMessageKind::DisarmOn;
    if (n == "SCROLL")
        return ChatMessageKind::Ticker;
    if (n == "m")
        return ChatMessageKind::M;
    if (n == "KILL")
        return ChatMessageKind::Kick;
    if (n == "ECOUTEON")
        return ChatMessageKind::ListenOn;
    if (n == "ECOUTEOFF")
        return ChatMessageKind::ListenOff;
    // The server's sense is inverted here: "0" turns the storm on.
    if (n == "STORM")
        return root->text() == "0" ? ChatMessageKind::StormOn : ChatMessageKind::StormOff;
    return ChatMessageKind::None;
}

// pseudo and msg are assigned only when a matching child element is present, so a caller's earlier
// values survive a line that lacks one. A later duplicate child overwrites an earlier one. Any
// racine root returns true, even with neither child.
bool WebClient::decodeChatLine(std::string_view text, std::string& pseudo, std::string& msg)
{
    std::optional<platform::XmlNode> root = parsePush(text);
    if (!root || root->name != "racine")
        return false;
    for (const platform::XmlNode& c : root->children) {
        if (!c.element)
            continue;
        if (c.name == "pseudo")
            pseudo = c.text();
        else if (c.name == "msg")
            msg = c.text();
    }
    return true;
}

// Joins every LINE child, each cut to its first 198 bytes and followed by a blank. For example,
// "<SCROLL><LINE>a</LINE><LINE>b</LINE></SCROLL>" gives "a b ". A push that fails to parse, or has
// another root, gives an empty string.
std::string WebClient::decodeScrollText(std::string_view text)
{
    std::string out;
    std::optional<platform::XmlNode> root = parsePush(text);
    if (!root || root->name != "SCROLL")
        return out;
    for (const platform::XmlNode& c : root->children) {
        if (c.element && c.name == "LINE") {
            out += c.text().substr(0, 198);
            out += ' ';
        }
    }
    return out;
}

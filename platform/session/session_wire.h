// Byte layout of the session layer's own packets: member control and relayed data over ENet, and the raw
// discovery datagrams answered beside ENet on the same port. Every decoder checks each length first.
#pragma once

#include "platform/session/peer_session.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace session::wire {

constexpr size_t kMaxName = 255;
constexpr size_t kMaxApplicationData = 1024;
constexpr size_t kMaxReply = 8192;
constexpr size_t kMaxPayload = 64 * 1024;
constexpr size_t kMaxMembers = 1024;
// Every ENet connect carries this value, so strangers' ENet traffic is refused at once.
constexpr uint32_t kConnectMagic = 0x56545331;  // "VTS1"

using Nonce = std::array<uint8_t, 16>;
using Token = std::array<uint8_t, 16>;
using Digest = std::array<uint8_t, 32>;

enum class Kind : uint8_t {
    Challenge = 1,      // host -> joiner, first packet of a connection
    Join = 2,           // joiner -> host
    Rejoin = 3,         // member -> successor after the host went away
    Welcome = 4,        // host -> joiner: accepted, with the member list
    Refuse = 5,         // host -> joiner: refused with a result code
    PlayerAdded = 6,    // host -> members
    PlayerRemoved = 7,  // host -> members
    Data = 8,           // member -> host: a message for one player or all
    Relay = 9,          // host -> member: a message from a member
    RttTable = 10,      // host -> members: host's round-trip to each member
    Terminate = 11,     // host -> members: the session ends
};

struct MemberRecord {
    PlayerId id = 0;
    uint32_t ip = 0;      // network byte order, as ENet keeps it
    uint16_t port = 0;
    Digest tokenHash{};   // SHA-256 of the member's rejoin token
    std::string name;
    bool operator==(const MemberRecord&) const = default;
};

struct Challenge {
    Guid application, instance;
    Nonce nonce{};
};
struct Join {
    Guid application, instance;
    Digest proof{};
    Token token{};
    std::string name;
};
struct Rejoin {
    Guid application, instance;
    PlayerId id = 0;
    PlayerId oldHost = 0;
    Token token{};
};
struct Welcome {
    PlayerId you = 0, host = 0, nextId = 0;
    bool rejoin = false;
    std::string sessionName;
    uint32_t maxPlayers = 0;
    bool passwordRequired = false;
    bool migrateHost = true;
    std::vector<uint8_t> applicationData;
    std::vector<uint8_t> reply;
    std::vector<MemberRecord> members;
};
struct Refuse {
    int32_t result = 0;
};
struct PlayerAdded {
    MemberRecord member;
};
struct PlayerRemoved {
    PlayerId id = 0;
};
struct Data {
    PlayerId target = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> payload;
};
struct Relay {
    PlayerId sender = 0;
    std::vector<uint8_t> payload;
};
struct RttTable {
    std::vector<std::pair<PlayerId, uint32_t>> entries;
};
struct Terminate {};

using Message = std::variant<Challenge, Join, Rejoin, Welcome, Refuse, PlayerAdded, PlayerRemoved, Data, Relay,
                             RttTable, Terminate>;

enum class DecodeError { Ok, Empty, UnknownKind, Truncated, TooLong, TrailingBytes, BadValue };
const char* toString(DecodeError e);

std::vector<uint8_t> encode(const Message& m);

// The headers of Data and Relay, written in front of a payload kept elsewhere: a game message goes from the
// caller's bytes into its ENet packet with one copy. encode() writes the same bytes.
constexpr size_t kDataHeaderSize = 6, kRelayHeaderSize = 5;
void putDataHeader(uint8_t* out, PlayerId target, uint8_t flags);
void putRelayHeader(uint8_t* out, PlayerId sender);
DecodeError decode(const uint8_t* bytes, size_t size, Message& out);
// Data and Relay alone (the receive path's common case, without a Message): decode()'s checks, and
// UnknownKind for any other packet.
DecodeError decodeData(const uint8_t* bytes, size_t size, Data& out);
DecodeError decodeRelay(const uint8_t* bytes, size_t size, Relay& out);

// Discovery datagrams, told apart from ENet's by their first bytes.
struct EnumRequest {
    Guid application;
    uint32_t token = 0;   // random per enumeration: answers must echo it
    uint32_t sentMs = 0;  // echoed, for the round-trip time
};
struct EnumReply {
    Guid application, instance;
    uint32_t token = 0, sentMs = 0;
    uint32_t maxPlayers = 0, currentPlayers = 0;
    bool passwordRequired = false;
    bool migrateHost = false;
    std::string name;
    std::vector<uint8_t> applicationData;
};
using RawMessage = std::variant<EnumRequest, EnumReply>;

// Requests are padded to this size, so an answer is never much larger than the question.
constexpr size_t kEnumRequestSize = 512;

bool isRawPacket(const uint8_t* bytes, size_t size);
std::vector<uint8_t> encodeRaw(const RawMessage& m);
DecodeError decodeRaw(const uint8_t* bytes, size_t size, RawMessage& out);

} // namespace session::wire

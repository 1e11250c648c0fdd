// The eleven game records peers exchange, byte for byte: encoders, bounded decoders, the angle codes,
// the send rule of each type, and the two session texts (rules text and connect reply).
#pragma once

#include "core/outfit_list.h"
#include "core/weapon_list.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netmsg {

enum Type : uint8_t {
    Text = 1,
    PlayerState = 2,
    Shot = 3,
    Hit = 4,
    Death = 5,
    Throw = 6,
    FlagEvent = 7,
    FlagSync = 8,
    Kick = 9,
    KillCount = 10,
    Radio = 11,
};

constexpr size_t kMaxText = 150;             // characters of a text record, before its terminator
constexpr int32_t kFirstRadioSlot = 42, kLastRadioSlot = 50;
// A state's position lies inside a map: the world's node and leaf boxes are 16-bit, so no map reaches
// beyond +-32768 on any axis.
constexpr float kMaxMapCoordinate = 32768.f;
// States a receiver keeps queued per player. The interpolation takes the oldest one per step and plays a
// queue of n at n times the speed to catch up, so states beyond a short backlog would only flash by: 8 are
// 0.4 s at the senders' 50 ms period. Beyond it the oldest goes, so a peer flooding states costs no memory.
constexpr size_t kMaxQueuedStates = 8;
// A studio sequence holds at most this many frames, so a state's frame numbers stay below it. Its 8-bit
// sequence indexes cannot leave the format's 256 sequences; the model checks them against its own count.
constexpr uint16_t kMaxSequenceFrames = 512;

// Fixed size of each type; a text record is 2..152 bytes. 0 for an unknown type.
size_t recordSize(uint8_t type);
// The fewest bytes a received record of this type must have to be read (text: type, one NUL).
size_t minimumSize(uint8_t type);

// How each type goes out: to all players or to one, time-out, send flags, and the player count it needs.
struct SendRule {
    bool toVictim = false;    // type 4 goes to the victim only
    uint32_t timeoutMs = 0;
    uint32_t flags = 0;
    int32_t playersAbove = 0; // sent when the player count is above this (0 or 1)
    bool hostOnly = false;    // types 8 and 9
};
const SendRule& sendRule(uint8_t type);

// Angle codes of the state record.
uint8_t encodePitch(double degrees);    // -30..+30 onto 0..255
double decodePitch(uint8_t code);
// Brings an angle into [0, 360] by steps of 360, as the sender does in place.
float normalizeDegrees(float degrees);
uint8_t encodeAngle(double degrees);    // an angle already in [0, 360]
double decodeAngle(uint8_t code);

struct PlayerStateRecord {
    uint8_t bits = 0;    // 0 alive, 1 crouched, 2 airborne, 3 spare, 4 walking, 5 direction > 0
    uint8_t pitch = 0, yaw = 0, third = 0;
    float position[3] = {};
    uint32_t tick = 0;
    uint16_t lowerFrame = 0, upperFrame = 0, lifeCount = 0;
    uint8_t weapon = 0, outfit = 0, lowerSequence = 0, upperSequence = 0;
};

// Types 3 (shot: impact, origin, normal, mark kind) and 6 (throw: start, zeros, direction, projectile kind).
struct EffectRecord {
    float a[3] = {}, b[3] = {}, c[3] = {};
    int32_t kind = 0;
};

struct HitRecord {
    float knockBack[3] = {};
    uint16_t damage = 0;       // 1000 = headshot
    uint16_t victimLife = 0;
    int32_t shooterGameId = 0;
    uint32_t victim = 0;
    int32_t shooterAccount = 0;
};

struct DeathRecord {
    float cause = 0.f;         // 1000.0 = headshot
    uint32_t killer = 0;
};

struct FlagSyncRecord {
    uint32_t carrier0 = 0, carrier1 = 0;  // 0 = nobody
    int32_t scoreGign = 0, scoreTerro = 0;
};

// Encoders: the exact bytes sent. Unused bytes are zero.
std::vector<uint8_t> encodeText(std::string_view text);  // cut to kMaxText characters
std::array<uint8_t, 36> encode(const PlayerStateRecord& r);
std::array<uint8_t, 44> encodeEffect(uint8_t type, const EffectRecord& r);
std::array<uint8_t, 32> encode(const HitRecord& r);
std::array<uint8_t, 12> encode(const DeathRecord& r);
std::array<uint8_t, 20> encode(const FlagSyncRecord& r);
std::array<uint8_t, 8> encodeValue(uint8_t type, int32_t value);  // types 7, 9, 10, 11

// Decoders: nullopt when the record is shorter than its type needs (or not of that type), when one of its
// floats is not finite, and for values no peer of ours sends: a state outside the map's bounds or with a
// frame beyond a sequence's, a kill count of INT32_MIN (it has no negation).
std::optional<std::string> decodeText(const uint8_t* data, size_t size);  // up to the NUL, or the record's end
std::optional<PlayerStateRecord> decodePlayerState(const uint8_t* data, size_t size);
std::optional<EffectRecord> decodeEffect(const uint8_t* data, size_t size);
std::optional<HitRecord> decodeHit(const uint8_t* data, size_t size);
std::optional<DeathRecord> decodeDeath(const uint8_t* data, size_t size);
std::optional<FlagSyncRecord> decodeFlagSync(const uint8_t* data, size_t size);
std::optional<int32_t> decodeValue(const uint8_t* data, size_t size);

// Whether a received record's fields can be used: finite floats, weapon, outfit and radio slot in range.
bool isUsable(const PlayerStateRecord& r);
bool isUsable(const EffectRecord& r);
bool isUsable(const HitRecord& r);
bool isUsable(const DeathRecord& r);

// The hosted session's 100-byte rules text, "%s %i %s %i": mode code, damage mode, weapon mask, LAN flag.
constexpr size_t kRulesSize = 100;
struct Rules {
    std::string mode;        // "CFT", "TEA", "SNI" or "..."; at most 3 letters
    int damageMode = 0;
    std::string weaponMask;  // at most 29 characters
    int lanFlag = 0;         // 0 when the field is missing
    int fields = 0;          // how many fields the text held
};
std::vector<uint8_t> formatRules(const std::string& mode, int damageMode, const std::string& weaponMask, int lanFlag);
// Reads a block that may lack a terminator; missing fields keep their defaults.
Rules parseRules(const uint8_t* data, size_t size);

// The host's 306-byte connect reply: map name (256) then download host (50), each NUL-terminated.
constexpr size_t kReplySize = 306;
std::vector<uint8_t> formatConnectReply(std::string_view mapName, std::string_view downloadHost);
struct ConnectReply {
    std::string mapName;       // bounded by its field and by the reply's length
    std::string downloadHost;
    bool complete = false;     // the reply had all 306 bytes
};
ConnectReply parseConnectReply(const uint8_t* data, size_t size);

} // namespace netmsg

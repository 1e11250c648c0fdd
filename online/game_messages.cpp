// The game records' byte layouts: every field written with memcpy at its offset, every received field read
// through the bounded reader after the record's length was checked.
#include "online/game_messages.h"

#include "platform/core/byte_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace netmsg {

namespace {

// floor(x) + 1 when the fraction is at least one half: the rounding the angle codes are defined with.
int roundHalfUp(double x)
{
    // Example: 2.5 gives floor 2 and fraction 0.5, so 3; -2.5 gives floor -3 and fraction 0.5, so
    // -2.
    double f = std::floor(x);
    return int(f) + (x - f >= 0.5 ? 1 : 0);
}

// Little-endian, least significant byte first: 0x11223344 is written as 44 33 22 11.
void putU32(uint8_t* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}
void putU16(uint8_t* out, uint16_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}
void putF32(uint8_t* out, float f)
{
    // memcpy copies the float's bit pattern into the integer without type punning; putU32 then
    // writes it in the same byte order as every other field.
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}
void putVec(uint8_t* out, const float* v)
{
    for (int i = 0; i < 3; ++i)
        putF32(out + 4 * i, v[i]);
}

void readVec(ByteReader& r, float* v)
{
    for (int i = 0; i < 3; ++i)
        v[i] = r.f32();
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A NaN fails the comparison and would pass as inside, so callers test finite3 first, as
// decodePlayerState does.
bool insideMap(const float* v)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) > kMaxMapCoordinate)
            return false;
    return true;
}

// A reader over a record of `type` that has at least its minimum size; positioned after byte 0.
std::optional<ByteReader> open(const uint8_t* data, size_t size, uint8_t type)
{
    // This rejects a null buffer, a record shorter than its type's fixed size, and a type byte
    // that differs from the one asked for. Callers then skip or seek to their first field.
    if (!data || size < minimumSize(type) || data[0] != type)
        return std::nullopt;
    return ByteReader(data, size);
}

} // namespace

size_t recordSize(uint8_t type)
{
    // These sizes match the arrays the encoders return. Text's 2 is the type byte plus the
    // terminator of an empty text. Unknown types get 0.
    switch (type) {
    case Text: return 2;  // plus the text
    case PlayerState: return 36;
    case Shot: case Throw: return 44;
    case Hit: return 32;
    case Death: return 12;
    case FlagSync: return 20;
    case FlagEvent: case Kick: case KillCount: case Radio: return 8;
    default: return 0;
    }
}

size_t minimumSize(uint8_t type) { return recordSize(type); }

const SendRule& sendRule(uint8_t type)
{
    // Indexed by type byte. Type 0 and every type of 12 or more get the empty first entry.
    static const SendRule rules[12] = {
        {},
        {false, 0, 0x08, 1, false},    // 1 text
        {false, 100, 0x62, 0, false},  // 2 player state
        {false, 100, 0x62, 1, false},  // 3 shot
        {true, 0, 0x08, 1, false},     // 4 hit, to the victim
        {false, 0, 0x88, 0, false},    // 5 death
        {false, 100, 0x62, 1, false},  // 6 throw
        {false, 0, 0x08, 0, false},    // 7 flag event
        {false, 0, 0x08, 0, true},     // 8 flag sync, host
        {false, 0, 0x08, 0, true},     // 9 kick, host (its count test is its own)
        {false, 0, 0x88, 0, false},    // 10 kill count
        {false, 0, 0x40, 0, false},    // 11 radio
    };
    return rules[type < 12 ? type : 0];
}

// Example: 0 degrees gives (0*3 + 90) / 180 * 255 = 127.5, which rounds to 128. Decoding 128 gives
// (128/255*180 - 90) / 3, about 0.12.
uint8_t encodePitch(double degrees) { return uint8_t(roundHalfUp((degrees * 3 + 90) / 180 * 255)); }
double decodePitch(uint8_t code) { return (code / 255.0 * 180 - 90) / 3; }

float normalizeDegrees(float d)
{
    // A non-finite angle becomes 0, and the loops bring finite values into 0..360 inclusive: -30
    // becomes 330, 725 becomes 5, and 360 stays 360.
    if (!std::isfinite(d))
        return 0.f;
    while (d < 0)
        d += 360;
    while (d > 360)
        d -= 360;
    return d;
}

// Example: 90 degrees gives 90/360*255 = 63.75, which rounds to 64. Decoding 64 gives about 90.35.
uint8_t encodeAngle(double degrees) { return uint8_t(roundHalfUp(degrees / 360 * 255)); }
double decodeAngle(uint8_t code) { return code / 255.0 * 360; }

std::vector<uint8_t> encodeText(std::string_view text)
{
    // The text is cut at kMaxText and again at its first NUL. The zero-filled vector supplies the
    // terminator, so "hi" becomes Text, 'h', 'i', 0.
    size_t n = std::min(text.size(), kMaxText);
    size_t nul = text.substr(0, n).find('\0');
    if (nul != std::string_view::npos)
        n = nul;
    std::vector<uint8_t> out(n + 2, 0);
    out[0] = Text;
    std::memcpy(out.data() + 1, text.data(), n);
    return out;
}

std::array<uint8_t, 36> encode(const PlayerStateRecord& r)
{
    // The zero fill leaves bytes 5-7 and 34-35 empty; the decoder skips bytes 5-7 and stops
    // reading at byte 33.
    std::array<uint8_t, 36> o{};
    o[0] = PlayerState;
    o[1] = r.bits;
    o[2] = r.pitch;
    o[3] = r.yaw;
    o[4] = r.third;
    putVec(o.data() + 8, r.position);
    putU32(o.data() + 20, r.tick);
    putU16(o.data() + 24, r.lowerFrame);
    putU16(o.data() + 26, r.upperFrame);
    putU16(o.data() + 28, r.lifeCount);
    o[30] = r.weapon;
    o[31] = r.outfit;
    o[32] = r.lowerSequence;
    o[33] = r.upperSequence;
    return o;
}

std::array<uint8_t, 44> encodeEffect(uint8_t type, const EffectRecord& r)
{
    // Shot and Throw share this layout and differ only in byte 0. Bytes 1-3 stay zero, the three
    // vectors sit at offsets 4, 16 and 28, and the kind sits at 40.
    std::array<uint8_t, 44> o{};
    o[0] = type;
    putVec(o.data() + 4, r.a);
    putVec(o.data() + 16, r.b);
    putVec(o.data() + 28, r.c);
    putU32(o.data() + 40, uint32_t(r.kind));
    return o;
}

std::array<uint8_t, 32> encode(const HitRecord& r)
{
    std::array<uint8_t, 32> o{};
    o[0] = Hit;
    putVec(o.data() + 4, r.knockBack);
    putU16(o.data() + 16, r.damage);
    putU16(o.data() + 18, r.victimLife);
    putU32(o.data() + 20, uint32_t(r.shooterGameId));
    putU32(o.data() + 24, r.victim);
    putU32(o.data() + 28, uint32_t(r.shooterAccount));
    return o;
}

std::array<uint8_t, 12> encode(const DeathRecord& r)
{
    std::array<uint8_t, 12> o{};
    o[0] = Death;
    putF32(o.data() + 4, r.cause);
    putU32(o.data() + 8, r.killer);
    return o;
}

std::array<uint8_t, 20> encode(const FlagSyncRecord& r)
{
    std::array<uint8_t, 20> o{};
    o[0] = FlagSync;
    putU32(o.data() + 4, r.carrier0);
    putU32(o.data() + 8, r.carrier1);
    putU32(o.data() + 12, uint32_t(r.scoreGign));
    putU32(o.data() + 16, uint32_t(r.scoreTerro));
    return o;
}

std::array<uint8_t, 8> encodeValue(uint8_t type, int32_t value)
{
    // This is the shared layout of FlagEvent, Kick, KillCount and Radio. A negative value travels
    // as its two's-complement bits through uint32_t, and decodeValue reads it back with i32.
    std::array<uint8_t, 8> o{};
    o[0] = type;
    putU32(o.data() + 4, uint32_t(value));
    return o;
}

std::optional<std::string> decodeText(const uint8_t* data, size_t size)
{
    if (!data || size < 2 || data[0] != Text)
        return std::nullopt;
    // A text without its terminator ends with the record; none is longer than a sender may write.
    size_t avail = std::min(size - 1, kMaxText);
    const char* t = reinterpret_cast<const char*>(data + 1);
    return std::string(t, strnlen(t, avail));
}

std::optional<PlayerStateRecord> decodePlayerState(const uint8_t* data, size_t size)
{
    auto r = open(data, size, PlayerState);
    if (!r)
        return std::nullopt;
    PlayerStateRecord s;
    r->skip(1);
    s.bits = r->u8();
    s.pitch = r->u8();
    s.yaw = r->u8();
    s.third = r->u8();
    r->skip(3);
    readVec(*r, s.position);
    s.tick = r->u32();
    s.lowerFrame = r->u16();
    s.upperFrame = r->u16();
    s.lifeCount = r->u16();
    s.weapon = r->u8();
    s.outfit = r->u8();
    s.lowerSequence = r->u8();
    s.upperSequence = r->u8();
    // Fields are read first and checked together. The reader must still be ok, the position finite
    // and inside the map, and both animation frames below kMaxSequenceFrames. Weapon and outfit
    // are checked only by isUsable.
    if (!r->ok() || !finite3(s.position) || !insideMap(s.position) || s.lowerFrame >= kMaxSequenceFrames ||
        s.upperFrame >= kMaxSequenceFrames)
        return std::nullopt;
    return s;
}

std::optional<EffectRecord> decodeEffect(const uint8_t* data, size_t size)
{
    // The type is checked here because open takes the type from data[0] itself, so open alone
    // would accept a record of any type.
    if (!data || size == 0 || (data[0] != Shot && data[0] != Throw))
        return std::nullopt;
    auto r = open(data, size, data[0]);
    if (!r)
        return std::nullopt;
    EffectRecord e;
    // Bytes 1-3 are padding, so reading starts at the first vector.
    r->seek(4);
    readVec(*r, e.a);
    readVec(*r, e.b);
    readVec(*r, e.c);
    e.kind = r->i32();
    if (!r->ok() || !finite3(e.a) || !finite3(e.b) || !finite3(e.c))
        return std::nullopt;
    return e;
}

std::optional<HitRecord> decodeHit(const uint8_t* data, size_t size)
{
    auto r = open(data, size, Hit);
    if (!r)
        return std::nullopt;
    HitRecord h;
    r->seek(4);
    readVec(*r, h.knockBack);
    h.damage = r->u16();
    h.victimLife = r->u16();
    h.shooterGameId = r->i32();
    h.victim = r->u32();
    h.shooterAccount = r->i32();
    if (!r->ok() || !finite3(h.knockBack))
        return std::nullopt;
    return h;
}

std::optional<DeathRecord> decodeDeath(const uint8_t* data, size_t size)
{
    auto r = open(data, size, Death);
    if (!r)
        return std::nullopt;
    DeathRecord d;
    r->seek(4);
    d.cause = r->f32();
    d.killer = r->u32();
    if (!r->ok() || !std::isfinite(d.cause))
        return std::nullopt;
    return d;
}

std::optional<FlagSyncRecord> decodeFlagSync(const uint8_t* data, size_t size)
{
    auto r = open(data, size, FlagSync);
    if (!r)
        return std::nullopt;
    FlagSyncRecord f;
    r->seek(4);
    f.carrier0 = r->u32();
    f.carrier1 = r->u32();
    f.scoreGign = r->i32();
    f.scoreTerro = r->i32();
    if (!r->ok())
        return std::nullopt;
    return f;
}

std::optional<int32_t> decodeValue(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return std::nullopt;
    uint8_t t = data[0];
    if (t != FlagEvent && t != Kick && t != KillCount && t != Radio)
        return std::nullopt;
    auto r = open(data, size, t);
    if (!r)
        return std::nullopt;
    r->seek(4);
    int32_t v = r->i32();
    // Besides a failed read, a KillCount equal to the lowest int32_t is refused; other types
    // accept any value.
    if (!r->ok() || (t == KillCount && v == std::numeric_limits<int32_t>::min()))
        return std::nullopt;
    return v;
}

bool isUsable(const PlayerStateRecord& r)
{
    // Weapon and outfit are checked against their counts only here, so a record that
    // decodePlayerState accepted can still fail this test.
    return finite3(r.position) && r.weapon < kWeaponCount && r.outfit < kOutfitCount;
}
bool isUsable(const EffectRecord& r) { return finite3(r.a) && finite3(r.b) && finite3(r.c); }
bool isUsable(const HitRecord& r) { return finite3(r.knockBack); }
bool isUsable(const DeathRecord& r) { return std::isfinite(r.cause); }

std::vector<uint8_t> formatRules(const std::string& mode, int damageMode, const std::string& weaponMask, int lanFlag)
{
    // snprintf writes into the zero-filled kRulesSize block, cutting a long text and always
    // leaving a terminator inside it. Example: mode "TEA", damage 2, mask "*-*", LAN flag 1 gives
    // "TEA 2 *-* 1".
    std::vector<uint8_t> block(kRulesSize, 0);
    std::snprintf(reinterpret_cast<char*>(block.data()), block.size(), "%s %i %s %i", mode.c_str(), damageMode,
                  weaponMask.c_str(), lanFlag);
    return block;
}

Rules parseRules(const uint8_t* data, size_t size)
{
    // The block may come without a terminator: read it as a text of at most kRulesSize characters.
    char text[kRulesSize + 1] = {};
    // At most kRulesSize bytes are copied into a buffer one byte longer, so the text always ends
    // in a zero.
    if (data)
        std::memcpy(text, data, std::min(size, kRulesSize));
    char mode[4] = {}, mask[30] = {};
    int damage = 0, lan = 0;
    // The widths 3 and 29 keep mode and mask inside their buffers. On empty text sscanf returns
    // EOF, which is counted as 0 fields. "SNI 1" gives 2 fields and leaves the mask and LAN flag
    // at Rules' defaults.
    int n = std::sscanf(text, "%3s %d %29s %d", mode, &damage, mask, &lan);
    Rules r;
    r.fields = n > 0 ? n : 0;
    if (n >= 1)
        r.mode = mode;
    if (n >= 2)
        r.damageMode = damage;
    if (n >= 3)
        r.weaponMask = mask;
    if (n >= 4)
        r.lanFlag = lan;
    return r;
}

std::vector<uint8_t> formatConnectReply(std::string_view mapName, std::string_view downloadHost)
{
    std::vector<uint8_t> out(kReplySize, 0);
    // The map name takes slot 0..255 and the download host takes the slot starting at 256. Each
    // copy stops one byte short of its slot, so the zero fill leaves a terminator inside each
    // slot.
    std::memcpy(out.data(), mapName.data(), std::min<size_t>(mapName.size(), 255));
    std::memcpy(out.data() + 256, downloadHost.data(), std::min<size_t>(downloadHost.size(), 49));
    return out;
}

ConnectReply parseConnectReply(const uint8_t* data, size_t size)
{
    ConnectReply c;
    ByteReader r(data, size);
    // A short reply still yields what it holds. With 300 bytes, the map comes from all 256 bytes
    // of its slot and the host from the 44 bytes that follow.
    c.complete = size >= kReplySize;
    // Fields that the reply does not fully hold are read as far as it goes.
    c.mapName = ByteReader(data, std::min<size_t>(size, 256)).fixedText(std::min<size_t>(size, 256));
    // A reply of 256 bytes or fewer has no download host, which stays empty.
    if (size > 256)
        c.downloadHost = r.sub(256, std::min<size_t>(size - 256, 50)).fixedText(std::min<size_t>(size - 256, 50));
    return c;
}

} // namespace netmsg

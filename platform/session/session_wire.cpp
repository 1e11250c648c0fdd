// Encoding and bounds-checked decoding of the session layer's packets (little-endian, length-prefixed).
#include "platform/session/session_wire.h"

#include "platform/core/byte_reader.h"
#include "platform/core/byte_writer.h"

#include <algorithm>
#include <cstring>

namespace session::wire {
namespace {

// Every discovery datagram starts with these seven bytes: isRawPacket compares them and decodeRaw
// starts reading after them.
constexpr uint8_t kRawMagic[7] = {'V', 'T', 'S', 'E', 'N', 'U', 'M'};
// Written right after the magic; decodeRaw answers BadValue for any other value, before it looks
// at the kind byte.
constexpr uint8_t kRawVersion = 1;
// Kind byte of a discovery datagram, which follows the version; decodeRaw answers UnknownKind for
// any other value.
enum RawKind : uint8_t { RawEnumRequest = 1, RawEnumReply = 2 };
// Bits of EnumReply's 32-bit flags word; decodeRaw refuses a word with any other bit set.
constexpr uint32_t kFlagPassword = 1, kFlagMigrate = 2;

// The session's fields over the shared little-endian writer: length-prefixed text and blobs, guids.
class Writer {
public:
    Writer() = default;
    // Copying is deleted because w_ is built over this object's own out.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The encoded bytes; encode and encodeRaw move them out once writing is done.
    std::vector<uint8_t> out;
    void u8(uint8_t v) { w_.u8(v); }
    void u16(uint16_t v) { w_.u16(v); }
    void u32(uint32_t v) { w_.u32(v); }
    void raw(const void* p, size_t n) { w_.bytes(p, n); }
    template <size_t N> void arr(const std::array<uint8_t, N>& a) { raw(a.data(), N); }
    void guid(const Guid& g) { arr(g.bytes); }
    // Text longer than max is cut to its first max bytes, not refused: a 300-byte name goes out as
    // its first 255 bytes under kMaxName.
    void str(const std::string& s, size_t max) { bytes16(reinterpret_cast<const uint8_t*>(s.data()), std::min(s.size(), max)); }
    void bytes16(const uint8_t* p, size_t n)
    {
        // The prefix is 16 bits; every caller here first caps n at a limit of at most 8192, so the
        // cast keeps the true length.
        u16(uint16_t(n));
        raw(p, n);
    }

private:
    // Declared after out, so out already exists when w_ is constructed over it.
    ByteWriter w_{out};
};

// The session's fields over the shared bounded reader. Short reads are the reader's (sticky) error; the
// codec's own findings (a field too long, a bad value, trailing bytes) are kept here, and the first of
// either is the packet's error.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : r_(p, n) {}
    // The codec's own finding; callers set it only after checking ok(), so it never hides an
    // earlier short read.
    DecodeError err = DecodeError::Ok;
    bool ok() const { return err == DecodeError::Ok && r_.ok(); }
    size_t left() const { return r_.left(); }
    uint8_t u8() { return r_.u8(); }
    uint16_t u16() { return r_.u16(); }
    uint32_t u32() { return r_.u32(); }
    template <size_t N> void arr(std::array<uint8_t, N>& a) { r_.take(a.data(), N); }
    void guid(Guid& g) { arr(g.bytes); }
    void str(std::string& s, size_t max)
    {
        size_t n = u16();
        // On a failed check, s is left as it was and nothing is skipped; the error stays sticky
        // for later fields.
        if (!field(n, max)) return;
        s.assign(reinterpret_cast<const char*>(r_.here()), n);
        r_.skip(n);
    }
    void bytes16(std::vector<uint8_t>& v, size_t max)
    {
        size_t n = u16();
        if (ok()) rest(v, n, max);
    }
    // decodeData and decodeRelay pass n as left(), taking the whole remainder: 70000 payload bytes
    // exceed kMaxPayload (65536) and give TooLong.
    void rest(std::vector<uint8_t>& v, size_t n, size_t max)
    {
        if (!field(n, max)) return;
        v.assign(r_.here(), r_.here() + n);
        r_.skip(n);
    }
    DecodeError error() const
    {
        // The codec's finding wins over a later short read, so the reported error is the first one
        // met.
        if (err != DecodeError::Ok) return err;
        return r_.ok() ? DecodeError::Ok : DecodeError::Truncated;
    }
    DecodeError finish()
    {
        // Trailing bytes count only when all else succeeded: a two-byte Terminate packet leaves
        // one byte and gives TrailingBytes.
        if (ok() && left() != 0) err = DecodeError::TrailingBytes;
        return error();
    }

private:
    // True when a field of n bytes (at most max) follows.
    bool field(size_t n, size_t max)
    {
        if (!ok()) return false;
        // The limit is checked before availability, so a 300-byte name claimed in a ten-byte
        // packet is TooLong, not Truncated.
        if (n > max) { err = DecodeError::TooLong; return false; }
        if (n > left()) { r_.fail(ReadError::Truncated); return false; }
        return true;
    }

    ByteReader r_;
};

// A member takes 44 fixed bytes (id, ip, port, the 32-byte token hash, the name's length) plus the
// name itself.
void putMember(Writer& w, const MemberRecord& m)
{
    w.u32(m.id);
    w.u32(m.ip);
    w.u16(m.port);
    w.arr(m.tokenHash);
    w.str(m.name, kMaxName);
}

void getMember(Reader& r, MemberRecord& m)
{
    m.id = r.u32();
    m.ip = r.u32();
    m.port = r.u16();
    r.arr(m.tokenHash);
    r.str(m.name, kMaxName);
    // Id 0 is refused, but only when the record otherwise read in full, so a truncation is still
    // reported as such.
    if (r.ok() && m.id == 0) r.err = DecodeError::BadValue;
}

struct EncodeVisitor {
    Writer& w;
    void operator()(const Challenge& m) { w.u8(uint8_t(Kind::Challenge)); w.guid(m.application); w.guid(m.instance); w.arr(m.nonce); }
    void operator()(const Join& m)
    {
        w.u8(uint8_t(Kind::Join));
        w.guid(m.application);
        w.guid(m.instance);
        w.arr(m.proof);
        w.arr(m.token);
        w.str(m.name, kMaxName);
    }
    void operator()(const Rejoin& m)
    {
        w.u8(uint8_t(Kind::Rejoin));
        w.guid(m.application);
        w.guid(m.instance);
        w.u32(m.id);
        w.u32(m.oldHost);
        w.arr(m.token);
    }
    void operator()(const Welcome& m)
    {
        w.u8(uint8_t(Kind::Welcome));
        w.u32(m.you);
        w.u32(m.host);
        w.u32(m.nextId);
        // The three booleans share one byte as bits 1, 2 and 4; the decoder refuses any other bit.
        w.u8(uint8_t((m.rejoin ? 1 : 0) | (m.passwordRequired ? 2 : 0) | (m.migrateHost ? 4 : 0)));
        w.str(m.sessionName, kMaxName);
        w.u32(m.maxPlayers);
        // Oversized application data and replies are cut to their limits here, as names are; the
        // decoder refuses anything longer.
        w.bytes16(m.applicationData.data(), std::min(m.applicationData.size(), kMaxApplicationData));
        w.bytes16(m.reply.data(), std::min(m.reply.size(), kMaxReply));
        // At most kMaxMembers records are written and the count says how many, so the extras are
        // dropped without error.
        size_t n = std::min(m.members.size(), kMaxMembers);
        w.u16(uint16_t(n));
        for (size_t i = 0; i < n; ++i) putMember(w, m.members[i]);
    }
    void operator()(const Refuse& m) { w.u8(uint8_t(Kind::Refuse)); w.u32(uint32_t(m.result)); }
    void operator()(const PlayerAdded& m) { w.u8(uint8_t(Kind::PlayerAdded)); putMember(w, m.member); }
    void operator()(const PlayerRemoved& m) { w.u8(uint8_t(Kind::PlayerRemoved)); w.u32(m.id); }
    void operator()(const Data& m)
    {
        // The header comes from putDataHeader, so this and the one-copy send path give the same
        // bytes; the payload has no length prefix and runs to the packet's end.
        uint8_t h[kDataHeaderSize];
        putDataHeader(h, m.target, m.flags);
        w.raw(h, sizeof h);
        w.raw(m.payload.data(), m.payload.size());
    }
    void operator()(const Relay& m)
    {
        uint8_t h[kRelayHeaderSize];
        putRelayHeader(h, m.sender);
        w.raw(h, sizeof h);
        w.raw(m.payload.data(), m.payload.size());
    }
    void operator()(const RttTable& m)
    {
        w.u8(uint8_t(Kind::RttTable));
        // Capped like Welcome's member list: the count and the entries written always agree.
        size_t n = std::min(m.entries.size(), kMaxMembers);
        w.u16(uint16_t(n));
        for (size_t i = 0; i < n; ++i) {
            w.u32(m.entries[i].first);
            w.u32(m.entries[i].second);
        }
    }
    void operator()(const Terminate&) { w.u8(uint8_t(Kind::Terminate)); }
};

} // namespace

const char* toString(DecodeError e)
{
    switch (e) {
    case DecodeError::Ok: return "ok";
    case DecodeError::Empty: return "empty packet";
    case DecodeError::UnknownKind: return "unknown packet kind";
    case DecodeError::Truncated: return "truncated packet";
    case DecodeError::TooLong: return "field too long";
    case DecodeError::TrailingBytes: return "trailing bytes";
    case DecodeError::BadValue: return "bad value";
    }
    return "?";
}

namespace {

void putU32(uint8_t* out, uint32_t v)
{
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

} // namespace

void putDataHeader(uint8_t* out, PlayerId target, uint8_t flags)
{
    // Six bytes in all: the kind, the target as four little-endian bytes, then the flags.
    out[0] = uint8_t(Kind::Data);
    putU32(out + 1, target);
    out[5] = flags;
}

void putRelayHeader(uint8_t* out, PlayerId sender)
{
    // Five bytes: the kind, then the sender as four little-endian bytes.
    out[0] = uint8_t(Kind::Relay);
    putU32(out + 1, sender);
}

std::vector<uint8_t> encode(const Message& m)
{
    Writer w;
    // Messages are written a field at a time: sized once up front, a game record costs one allocation, not
    // one per doubling.
    size_t payload = 0;
    if (auto* d = std::get_if<Data>(&m)) payload = d->payload.size();
    else if (auto* r = std::get_if<Relay>(&m)) payload = r->payload.size();
    // 64 bytes cover the header and small fields, so most messages fit without growing the vector.
    w.out.reserve(64 + payload);
    std::visit(EncodeVisitor{w}, m);
    return std::move(w.out);
}

DecodeError decode(const uint8_t* bytes, size_t size, Message& out)
{
    // Checked first because the kind byte is read next and size - 1 must not wrap.
    if (!bytes || size == 0) return DecodeError::Empty;
    // The reader starts after the kind byte, which the switch reads directly.
    Reader r(bytes + 1, size - 1);
    switch (Kind(bytes[0])) {
    case Kind::Challenge: {
        Challenge m;
        r.guid(m.application);
        r.guid(m.instance);
        r.arr(m.nonce);
        out = m;
        break;
    }
    case Kind::Join: {
        Join m;
        r.guid(m.application);
        r.guid(m.instance);
        r.arr(m.proof);
        r.arr(m.token);
        r.str(m.name, kMaxName);
        out = std::move(m);
        break;
    }
    case Kind::Rejoin: {
        Rejoin m;
        r.guid(m.application);
        r.guid(m.instance);
        m.id = r.u32();
        m.oldHost = r.u32();
        r.arr(m.token);
        // Zero is refused for either id, since it is never a member's id; this is checked only
        // after a full read.
        if (r.ok() && (m.id == 0 || m.oldHost == 0)) r.err = DecodeError::BadValue;
        out = m;
        break;
    }
    case Kind::Welcome: {
        Welcome m;
        m.you = r.u32();
        m.host = r.u32();
        m.nextId = r.u32();
        uint8_t flags = r.u8();
        m.rejoin = flags & 1;
        m.passwordRequired = flags & 2;
        m.migrateHost = flags & 4;
        // Only bits 1, 2 and 4 may be set; a flags byte of 8 gives BadValue.
        if (r.ok() && (flags & ~7u)) r.err = DecodeError::BadValue;
        r.str(m.sessionName, kMaxName);
        m.maxPlayers = r.u32();
        r.bytes16(m.applicationData, kMaxApplicationData);
        r.bytes16(m.reply, kMaxReply);
        size_t n = r.u16();
        // The count is checked before the loop, and the loop stops at the first failure, so
        // members only holds records that decoded fully.
        if (r.ok() && n > kMaxMembers) r.err = DecodeError::TooLong;
        for (size_t i = 0; i < n && r.ok(); ++i) {
            MemberRecord mr;
            getMember(r, mr);
            if (r.ok()) m.members.push_back(std::move(mr));
        }
        // Checked after the list so that a truncation inside it is reported first.
        if (r.ok() && (m.you == 0 || m.host == 0)) r.err = DecodeError::BadValue;
        out = std::move(m);
        break;
    }
    case Kind::Refuse: {
        Refuse m;
        m.result = int32_t(r.u32());
        // Only negative results are accepted: 0xFFFFFFFF reads as -1 and passes, while 0 gives
        // BadValue.
        if (r.ok() && m.result >= 0) r.err = DecodeError::BadValue;
        out = m;
        break;
    }
    case Kind::PlayerAdded: {
        PlayerAdded m;
        getMember(r, m.member);
        out = std::move(m);
        break;
    }
    case Kind::PlayerRemoved: {
        PlayerRemoved m;
        m.id = r.u32();
        if (r.ok() && m.id == 0) r.err = DecodeError::BadValue;
        out = m;
        break;
    }
    case Kind::Data: {
        Data m;
        // Decoded from the whole packet, kind byte included; decodeData does its own finish, and
        // out is left untouched unless it succeeds.
        const DecodeError e = decodeData(bytes, size, m);
        if (e == DecodeError::Ok) out = std::move(m);
        return e;
    }
    case Kind::Relay: {
        Relay m;
        const DecodeError e = decodeRelay(bytes, size, m);
        if (e == DecodeError::Ok) out = std::move(m);
        return e;
    }
    case Kind::RttTable: {
        RttTable m;
        size_t n = r.u16();
        // The same cap as Welcome's member list; entries keeps only the pairs that were read in
        // full.
        if (r.ok() && n > kMaxMembers) r.err = DecodeError::TooLong;
        for (size_t i = 0; i < n && r.ok(); ++i) {
            PlayerId id = r.u32();
            uint32_t ms = r.u32();
            if (r.ok()) m.entries.emplace_back(id, ms);
        }
        out = std::move(m);
        break;
    }
    case Kind::Terminate:
        out = Terminate{};
        break;
    default:
        return DecodeError::UnknownKind;
    }
    // For the kinds above, out is assigned before the error is known, so callers must go by the
    // returned value.
    return r.finish();
}

bool isRawPacket(const uint8_t* bytes, size_t size)
{
    // At least nine bytes: the magic, the version and the kind byte that decodeRaw reads
    // unchecked.
    return bytes && size >= sizeof(kRawMagic) + 2 && std::memcmp(bytes, kRawMagic, sizeof(kRawMagic)) == 0;
}

DecodeError decodeData(const uint8_t* bytes, size_t size, Data& out)
{
    if (!bytes || size == 0) return DecodeError::Empty;
    if (Kind(bytes[0]) != Kind::Data) return DecodeError::UnknownKind;
    Reader r(bytes + 1, size - 1);
    out.target = r.u32();
    out.flags = r.u8();
    // Everything after the six-byte header is payload, so a six-byte packet decodes to an empty
    // payload.
    if (r.ok()) r.rest(out.payload, r.left(), kMaxPayload);
    return r.finish();
}

DecodeError decodeRelay(const uint8_t* bytes, size_t size, Relay& out)
{
    if (!bytes || size == 0) return DecodeError::Empty;
    if (Kind(bytes[0]) != Kind::Relay) return DecodeError::UnknownKind;
    Reader r(bytes + 1, size - 1);
    out.sender = r.u32();
    // Sender 0 is refused, as are zero ids elsewhere.
    if (r.ok() && out.sender == 0) r.err = DecodeError::BadValue;
    if (r.ok()) r.rest(out.payload, r.left(), kMaxPayload);
    return r.finish();
}

std::vector<uint8_t> encodeRaw(const RawMessage& m)
{
    Writer w;
    w.raw(kRawMagic, sizeof(kRawMagic));
    w.u8(kRawVersion);
    if (auto* q = std::get_if<EnumRequest>(&m)) {
        w.u8(RawEnumRequest);
        w.guid(q->application);
        w.u32(q->token);
        w.u32(q->sentMs);
        // Zero padding fills the request up to kEnumRequestSize, which decodeRaw requires exactly.
        w.out.resize(kEnumRequestSize, 0);
    } else {
        // Anything that is not an EnumRequest is taken to be an EnumReply, the variant's only
        // other type.
        auto& a = std::get<EnumReply>(m);
        w.u8(RawEnumReply);
        w.guid(a.application);
        w.guid(a.instance);
        w.u32(a.token);
        w.u32(a.sentMs);
        w.u32(a.maxPlayers);
        w.u32(a.currentPlayers);
        w.u32((a.passwordRequired ? kFlagPassword : 0) | (a.migrateHost ? kFlagMigrate : 0));
        w.str(a.name, kMaxName);
        w.bytes16(a.applicationData.data(), std::min(a.applicationData.size(), kMaxApplicationData));
    }
    return std::move(w.out);
}

DecodeError decodeRaw(const uint8_t* bytes, size_t size, RawMessage& out)
{
    if (!bytes || size == 0) return DecodeError::Empty;
    if (!isRawPacket(bytes, size)) return DecodeError::UnknownKind;
    // isRawPacket has already confirmed the magic and at least two more bytes, so the version and
    // kind reads below cannot fail.
    Reader r(bytes + sizeof(kRawMagic), size - sizeof(kRawMagic));
    if (r.u8() != kRawVersion) return DecodeError::BadValue;
    switch (r.u8()) {
    case RawEnumRequest: {
        // A request must be exactly kEnumRequestSize bytes in total: fewer gives Truncated and
        // more gives TooLong.
        if (size != kEnumRequestSize) return size < kEnumRequestSize ? DecodeError::Truncated : DecodeError::TooLong;
        EnumRequest q;
        r.guid(q.application);
        q.token = r.u32();
        q.sentMs = r.u32();
        out = q;
        return r.error();  // the rest is padding
    }
    case RawEnumReply: {
        EnumReply a;
        r.guid(a.application);
        r.guid(a.instance);
        a.token = r.u32();
        a.sentMs = r.u32();
        a.maxPlayers = r.u32();
        a.currentPlayers = r.u32();
        uint32_t flags = r.u32();
        a.passwordRequired = flags & kFlagPassword;
        a.migrateHost = flags & kFlagMigrate;
        // Only the password and migration bits may be set; a word of 4 gives BadValue.
        if (r.ok() && (flags & ~(kFlagPassword | kFlagMigrate))) r.err = DecodeError::BadValue;
        r.str(a.name, kMaxName);
        r.bytes16(a.applicationData, kMaxApplicationData);
        out = std::move(a);
        // Unlike requests, replies have no padding, so any byte left after the application data is
        // TrailingBytes.
        return r.finish();
    }
    default:
        return DecodeError::UnknownKind;
    }
}

} // namespace session::wire

// The game records byte for byte, the angle codes, short and hostile records, the rules text, the connect
// reply, and the session list's lines, refresh and expiry.
#include "online/game_messages.h"
#include "online/session_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace netmsg;

namespace {

// Removes the spaces, then turns each pair of hex digits into one byte, so "01 73" gives {0x01,
// 0x73}; a lone trailing digit is ignored because a pair needs i + 1 < size.
std::vector<uint8_t> hex(const std::string& text)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies a fixed-size encoded record into a vector, so it compares against hex() the same way
// encodeText's result does.
template <size_t N> std::vector<uint8_t> vec(const std::array<uint8_t, N>& a) { return {a.begin(), a.end()}; }

} // namespace

// Each expected string begins with the record's type byte, and multi-byte fields come low byte
// first: the tick 0x01020304 is written 04030201, and upperFrame 300 is written 2c01.
TEST(GameRecords, EachTypeHasItsExactBytes)
{
    PlayerStateRecord s;
    s.bits = 0x35;
    // encodePitch(0) is 128 and encodeAngle(270) is 191, which gives the 80 and bf after the bits
    // byte 35 in the expected state bytes.
    s.pitch = encodePitch(0);
    s.yaw = encodeAngle(normalizeDegrees(-90));
    s.third = 0;
    s.position[0] = 1.f;
    s.position[1] = -2.f;
    s.position[2] = 0.5f;
    s.tick = 0x01020304;
    s.lowerFrame = 7;
    s.upperFrame = 300;
    s.lifeCount = 5;
    s.weapon = 27;
    s.outfit = 21;
    s.lowerSequence = 3;
    s.upperSequence = 4;
    // A kind of -1 comes out as ffffffff in the last four bytes of the shot.
    EffectRecord shot{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, -1};
    EffectRecord thr{{1, 2, 3}, {}, {0, 0, 1}, 2};
    // These fields reappear in order in the expected bytes: 1000 as e803 and 2 as 0200 (two bytes
    // each), then 77 as 4d000000, 0x00020001 as 01000200 and 12345 as 39300000.
    HitRecord hit{{0, 0, 0}, 1000, 2, 77, 0x00020001, 12345};

    struct Case {
        const char* name;
        std::vector<uint8_t> got;
        const char* want;
    } cases[] = {
        {"text", encodeText("salut"), "01 73616c7574 00"},
        {"state", vec(encode(s)),
         "02 35 80 bf 00 000000 0000803f 000000c0 0000003f 04030201 0700 2c01 0500 1b 15 03 04 0000"},
        {"shot", vec(encodeEffect(Shot, shot)),
         "03 000000 0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 000080bf ffffffff"},
        {"hit", vec(encode(hit)), "04 000000 00000000 00000000 00000000 e803 0200 4d000000 01000200 39300000"},
        {"death", vec(encode(DeathRecord{1000.f, 0x00010001})), "05 000000 00007a44 01000100"},
        {"throw", vec(encodeEffect(Throw, thr)),
         "06 000000 0000803f 00000040 00004040 00000000 00000000 00000000 00000000 00000000 0000803f 02000000"},
        {"flag event", vec(encodeValue(FlagEvent, 2)), "07 000000 02000000"},
        {"flag sync", vec(encode(FlagSyncRecord{0x00010001, 0, 3, 4})), "08 000000 01000100 00000000 03000000 04000000"},
        {"kick", vec(encodeValue(Kick, 0x00010002)), "09 000000 02000100"},
        {"kill count", vec(encodeValue(KillCount, 5)), "0a 000000 05000000"},
        {"radio", vec(encodeValue(Radio, 42)), "0b 000000 2a000000"},
    };
    // The record's name is printed with any mismatch, so a failure shows which encoder changed.
    for (auto& c : cases)
        EXPECT_EQ(c.got, hex(c.want)) << c.name;

    // Decoding gives back every field.
    auto st = encode(s);
    // Encoding the decoded state again must give the same bytes, which checks every field at once.
    auto back = decodePlayerState(st.data(), st.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(vec(encode(*back)), vec(st));
    auto h = encode(hit);
    auto hb = decodeHit(h.data(), h.size());
    ASSERT_TRUE(hb);
    EXPECT_EQ(hb->victim, 0x00020001u);
    EXPECT_EQ(hb->damage, 1000);
    EXPECT_EQ(hb->shooterAccount, 12345);
    auto t = encodeEffect(Throw, thr);
    auto tb = decodeEffect(t.data(), t.size());
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->kind, 2);
    EXPECT_EQ(tb->a[2], 3.f);
}

// Pitch spreads -30..30 degrees over 0..255 and yaw spreads 0..360 over 0..255, so decoding is
// only near the original angle.
TEST(GameRecords, AngleCodes)
{
    EXPECT_EQ(encodePitch(-30), 0);
    EXPECT_EQ(encodePitch(30), 255);
    EXPECT_EQ(encodePitch(0), 128);
    // 128 steps of 60/255 from -30 land on -30 + 30.1176, about 0.1176 rather than 0.
    EXPECT_NEAR(decodePitch(128), 0.1176, 1e-3);
    EXPECT_FLOAT_EQ(normalizeDegrees(-90), 270.f);
    EXPECT_FLOAT_EQ(normalizeDegrees(725), 5.f);
    EXPECT_FLOAT_EQ(normalizeDegrees(360), 360.f);  // [0, 360] keeps its upper end
    // 270 * 255 / 360 is 191.25, which truncates to 191; decoding gives 191 * 360 / 255, about
    // 269.6.
    EXPECT_EQ(encodeAngle(270), 191);
    EXPECT_NEAR(decodeAngle(191), 269.6, 0.05);
    EXPECT_EQ(encodeAngle(360), 255);
}

TEST(GameRecords, ShortUnterminatedAndOutOfRangeRecordsAreRefused)
{
    // One byte short of each fixed size: nothing is read.
    auto st = encode(PlayerStateRecord{});
    EXPECT_FALSE(decodePlayerState(st.data(), st.size() - 1));
    auto sh = encodeEffect(Shot, {});
    EXPECT_FALSE(decodeEffect(sh.data(), sh.size() - 1));
    auto hi = encode(HitRecord{});
    EXPECT_FALSE(decodeHit(hi.data(), hi.size() - 1));
    auto de = encode(DeathRecord{});
    EXPECT_FALSE(decodeDeath(de.data(), de.size() - 1));
    auto fs = encode(FlagSyncRecord{});
    EXPECT_FALSE(decodeFlagSync(fs.data(), fs.size() - 1));
    for (uint8_t type : {FlagEvent, Kick, KillCount, Radio}) {
        auto v = encodeValue(type, 1);
        // A value record needs 8 bytes: its type byte, three padding bytes and a 4-byte value.
        // Seven bytes are refused and eight are read.
        EXPECT_FALSE(decodeValue(v.data(), 7)) << int(type);
        EXPECT_TRUE(decodeValue(v.data(), 8)) << int(type);
    }
    // A record of another type is not read as this one; a longer record is read at its offsets.
    EXPECT_FALSE(decodeHit(st.data(), st.size()));
    std::vector<uint8_t> longer(de.begin(), de.end());
    // The 0xEE padding past the death record's own size must not make it unreadable.
    longer.resize(40, 0xEE);
    EXPECT_TRUE(decodeDeath(longer.data(), longer.size()));

    // Text: bounded by the record and by 150 characters; an empty record has nothing to read.
    std::vector<uint8_t> noNul(200, 'a');
    noNul[0] = Text;
    // With no NUL in 200 bytes, the text stops at the 150-character cap.
    EXPECT_EQ(decodeText(noNul.data(), noNul.size())->size(), 150u);
    // With only 10 bytes, the text is the 9 bytes after the type byte.
    EXPECT_EQ(*decodeText(noNul.data(), 10), std::string(9, 'a'));
    EXPECT_FALSE(decodeText(noNul.data(), 1));
    // 152 bytes is the type byte, the 150 characters kept and a terminating NUL, as in the "salut"
    // bytes above.
    EXPECT_EQ(encodeText(std::string(400, 'x')).size(), 152u);

    // Fields that would index tables or carry non-numbers.
    PlayerStateRecord bad;
    // kWeaponCount is one past the last weapon, so it is refused and kWeaponCount - 1 is accepted.
    bad.weapon = kWeaponCount;
    EXPECT_FALSE(isUsable(bad));
    bad.weapon = kWeaponCount - 1;
    // The outfit is checked on its own: 22 is refused, while 0 passes, leaving the NaN position as
    // the next thing refused.
    bad.outfit = 22;
    EXPECT_FALSE(isUsable(bad));
    bad.outfit = 0;
    bad.position[1] = std::nanf("");
    EXPECT_FALSE(isUsable(bad));
    EXPECT_FALSE(isUsable(DeathRecord{INFINITY, 1}));
    EXPECT_TRUE(isUsable(PlayerStateRecord{}));
}

// Values no peer of ours sends are refused by the decoders themselves: a state off the map, a frame beyond
// any sequence, a float that is not a number, a kill count that cannot be negated.
TEST(GameRecords, DecodersRefuseValuesNoPeerSends)
{
    // Every field starts at the edge of what is accepted, so each case below spoils exactly one
    // field past its limit.
    PlayerStateRecord edge;
    edge.position[0] = -kMaxMapCoordinate;
    edge.position[2] = kMaxMapCoordinate;
    edge.lowerFrame = edge.upperFrame = kMaxSequenceFrames - 1;
    edge.lowerSequence = edge.upperSequence = 255;
    edge.tick = 0xFFFFFFFFu;
    struct StateCase {
        const char* what;
        void (*spoil)(PlayerStateRecord&);
        bool kept;
    } states[] = {
        {"at the map's edges, last frame", [](PlayerStateRecord&) {}, true},
        {"x beyond the map", [](PlayerStateRecord& r) { r.position[0] = -32769.f; }, false},
        {"z beyond the map", [](PlayerStateRecord& r) { r.position[2] = 1e30f; }, false},
        {"y not a number", [](PlayerStateRecord& r) { r.position[1] = std::nanf(""); }, false},
        {"z infinite", [](PlayerStateRecord& r) { r.position[2] = -INFINITY; }, false},
        {"lower frame beyond a sequence", [](PlayerStateRecord& r) { r.lowerFrame = kMaxSequenceFrames; }, false},
        {"upper frame 65535", [](PlayerStateRecord& r) { r.upperFrame = 0xFFFF; }, false},
    };
    // Each case works on a copy of edge. A record that is kept must encode back to the same bytes.
    for (const StateCase& c : states) {
        SCOPED_TRACE(c.what);
        PlayerStateRecord r = edge;
        c.spoil(r);
        auto bytes = encode(r);
        auto back = decodePlayerState(bytes.data(), bytes.size());
        ASSERT_EQ(back.has_value(), c.kept);
        if (back)
            EXPECT_EQ(encode(*back), bytes);
    }

    struct FloatCase {
        const char* what;
        float value;
        bool kept;
    } floats[] = {{"finite", -12.5f, true}, {"NaN", std::nanf(""), false}, {"infinity", INFINITY, false}};
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.what);
        // v picks vector a, b or c and sets its component v, so a[0], b[1] and c[2] each carry the
        // value in turn.
        for (int v = 0; v < 3; ++v) {
            EffectRecord e;
            (v == 0 ? e.a : v == 1 ? e.b : e.c)[v] = c.value;
            auto sh = encodeEffect(Shot, e);
            EXPECT_EQ(decodeEffect(sh.data(), sh.size()).has_value(), c.kept) << "vector " << v;
        }
        HitRecord h;
        h.knockBack[2] = c.value;
        auto hi = encode(h);
        EXPECT_EQ(decodeHit(hi.data(), hi.size()).has_value(), c.kept);
        auto de = encode(DeathRecord{c.value, 3});
        EXPECT_EQ(decodeDeath(de.data(), de.size()).has_value(), c.kept);
    }

    struct ValueCase {
        uint8_t type;
        int32_t value;
        bool kept;
    } values[] = {
        {KillCount, INT32_MIN, false}, {KillCount, INT32_MIN + 1, true}, {KillCount, -3, true},
        {KillCount, INT32_MAX, true},  {Kick, INT32_MIN, true},          {FlagEvent, INT32_MIN, true},
    };
    for (const ValueCase& c : values) {
        auto v = encodeValue(c.type, c.value);
        auto back = decodeValue(v.data(), v.size());
        ASSERT_EQ(back.has_value(), c.kept) << int(c.type) << " " << c.value;
        if (back)
            EXPECT_EQ(*back, c.value);
    }
}

TEST(SessionTexts, RulesTextAndConnectReply)
{
    // The mask is one character longer than kWeaponCount and has a '-' at index 3, so a parse that
    // dropped or shifted characters would not match.
    std::string mask(size_t(kWeaponCount), '*');
    mask[3] = '-';
    mask += '*';
    auto block = formatRules("CFT", 1, mask, 1);
    ASSERT_EQ(block.size(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data())), "CFT 1 " + mask + " 1");
    Rules r = parseRules(block.data(), block.size());
    EXPECT_EQ(r.mode, "CFT");
    EXPECT_EQ(r.damageMode, 1);
    EXPECT_EQ(r.weaponMask, mask);
    EXPECT_EQ(r.lanFlag, 1);

    struct Case {
        std::string text;
        std::string mode;
        int lan;
        int fields;
    } cases[] = {
        {"TEA 0 ***", "TEA", 0, 3},           // no fourth field: LAN flag 0
        {"LONGMODE 2 x 1", "LON", 0, 1},      // a long code is cut, and the scan stops there
        {std::string(100, 'A'), "AAA", 0, 1}, // no terminator in the block
    };
    for (auto& c : cases) {
        std::vector<uint8_t> b(c.text.begin(), c.text.end());
        Rules p = parseRules(b.data(), b.size());
        EXPECT_EQ(p.mode, c.mode) << c.text;
        EXPECT_EQ(p.lanFlag, c.lan) << c.text;
        EXPECT_EQ(p.fields, c.fields) << c.text;
    }
    // A 60-character mask is kept only up to 29 characters.
    std::string longMask(60, '*');
    std::string t = "... 0 " + longMask + " 1";
    EXPECT_EQ(parseRules(reinterpret_cast<const uint8_t*>(t.data()), t.size()).weaponMask.size(), 29u);

    auto reply = formatConnectReply("de_village", "");
    // 306 bytes is a 256-byte map name followed by a 50-byte download host, as the all-'q' reply
    // below shows.
    ASSERT_EQ(reply.size(), 306u);
    ConnectReply c = parseConnectReply(reply.data(), reply.size());
    EXPECT_TRUE(c.complete);
    EXPECT_EQ(c.mapName, "de_village");
    EXPECT_EQ(c.downloadHost, "");
    reply = formatConnectReply("m", "dl.example.org");
    EXPECT_EQ(parseConnectReply(reply.data(), reply.size()).downloadHost, "dl.example.org");
    // Short or unterminated replies are read within what arrived.
    std::vector<uint8_t> shortReply(100, 'z');
    // A 100-byte reply with no terminator gives the whole 100 bytes as the map name, no host, and
    // complete set to false.
    c = parseConnectReply(shortReply.data(), shortReply.size());
    EXPECT_FALSE(c.complete);
    EXPECT_EQ(c.mapName.size(), 100u);
    EXPECT_EQ(c.downloadHost, "");
    std::vector<uint8_t> full(306, 'q');
    c = parseConnectReply(full.data(), full.size());
    EXPECT_EQ(c.mapName.size(), 256u);
    EXPECT_EQ(c.downloadHost.size(), 50u);
    // A null pointer with length zero gives an empty map name.
    EXPECT_EQ(parseConnectReply(nullptr, 0).mapName, "");
}

TEST(SessionListing, LinesRefreshExpiryAndReuse)
{
    // With a maximum of 0 and no password, the line shows only the current count and ends in two
    // spaces where "privee" would stand.
    EXPECT_EQ(sessionLine("alpha", 1, 3, 12, true), "alpha (1/3) (12ms) privee");
    EXPECT_EQ(sessionLine("alpha", 1, 0, 12, false), "alpha (1) (12ms)  ");
    // The 13 characters " (1) (12ms)  " leave 250 of the 400-character name in the line.
    EXPECT_EQ(sessionLine(std::string(400, 'n'), 1, 0, 12, false).size(), 263u);

    session::SessionDesc a, b;
    a.instance = session::Guid::random();
    a.name = "alpha";
    a.maxPlayers = 3;
    a.currentPlayers = 1;
    a.passwordRequired = true;
    b.instance = session::Guid::random();
    b.name = "beta";
    SessionList list;
    list.record(a, "127.0.0.1:2302", 12, 1000);
    a.currentPlayers = 2;
    // The same instance is matched again, so the entry's count and ping are refreshed rather than
    // a second entry being added.
    list.record(a, "127.0.0.1:2302", 15, 1500);  // the same session again: one entry, refreshed
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_STREQ(list.entries[0]->line, "alpha (2/3) (15ms) privee");

    // Silent for more than 4500 ms: unused; the next new session takes its entry.
    list.expire(6000, 4500);
    EXPECT_TRUE(list.entries[0]->inUse);
    list.expire(6001, 4500);
    EXPECT_FALSE(list.entries[0]->inUse);
    list.record(b, "127.0.0.1:2303", 3, 6100);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0]->description.name, "beta");
    // A new session while every entry is live goes to the front.
    list.record(a, "127.0.0.1:2302", 5, 6200);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0]->description.name, "alpha");
    // A clock that started less than one time-out ago expires nothing.
    SessionList early;
    early.record(a, "x", 1, 10);
    // 100 - 10 is far below 4500, so the entry stays in use.
    early.expire(100, 4500);
    EXPECT_TRUE(early.entries[0]->inUse);
    // The line field is bounded.
    a.name = std::string(400, 'n');
    early.record(a, "x", 1, 200);
    // The entry's line is capped at 259 characters, whatever sessionLine would give for the name.
    EXPECT_EQ(std::string(early.entries[0]->line).size(), 259u);
}

// A host inventing sessions fills the list up to its cap and no further; the sessions already listed keep
// refreshing, and an expired entry makes room again.
TEST(SessionListing, InventedSessionsStopAtTheCap)
{
    SessionList list;
    session::SessionDesc first;
    first.instance = session::Guid::random();
    first.name = "vrai";
    ASSERT_NE(list.record(first, "10.0.0.1:2302", 5, 0), nullptr);
    // kept counts the real session too, so only kMaxEntries - 1 invented sessions get in, and
    // dropped is measured out of 10001 records.
    size_t kept = 1, dropped = 0;
    for (int i = 0; i < 10000; ++i) {
        session::SessionDesc fake;
        fake.instance = session::Guid::random();
        fake.name = "faux" + std::to_string(i);
        (list.record(fake, "10.0.0.2:2302", 1, 10) ? kept : dropped) += 1;
    }
    EXPECT_EQ(kept, SessionList::kMaxEntries);
    EXPECT_EQ(dropped, 10001 - SessionList::kMaxEntries);
    EXPECT_EQ(list.entries.size(), SessionList::kMaxEntries);
    first.currentPlayers = 2;
    // A session already listed is still refreshed when the list is full.
    SessionListEntry* again = list.record(first, "10.0.0.1:2302", 6, 20);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->line, "vrai (2) (6ms)  ");
    EXPECT_EQ(list.entries.size(), SessionList::kMaxEntries);
    // The invented ones fall silent and expire; the real one answered at 20 and stays.
    list.expire(4515, 4500);
    session::SessionDesc late;
    late.instance = session::Guid::random();
    late.name = "nouveau";
    // The new session reuses an expired entry, so the list does not grow past the cap; the real
    // session and the new one are the only two in use.
    ASSERT_NE(list.record(late, "10.0.0.3:2302", 1, 4515), nullptr);
    EXPECT_EQ(list.entries.size(), SessionList::kMaxEntries);
    size_t live = 0;
    for (auto& e : list.entries)
        live += e->inUse ? 1 : 0;
    EXPECT_EQ(live, 2u);
}

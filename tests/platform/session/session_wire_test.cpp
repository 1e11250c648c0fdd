// The session packet codec and password proofs: round trips, every truncation, bad values, known digests.
#include "platform/session/session_crypto.h"
#include "platform/session/session_wire.h"

#include <gtest/gtest.h>

using namespace session;
using namespace session::wire;

namespace {

std::vector<Message> samples()
{
    // m2's name is 255 characters long, the longest a name may be, since the oversized-field test
    // refuses a length of 256; m1 carries a non-zero token hash byte so the round trip covers that
    // field.
    MemberRecord m1{7, 0x0100007f, 2302, {}, "alice"}, m2{9, 0x0200007f, 40000, {}, std::string(255, 'n')};
    m1.tokenHash[0] = 0xAB;
    Welcome w;
    w.you = 9;
    w.host = 7;
    w.nextId = 10;
    w.passwordRequired = true;
    w.sessionName = "alpha";
    w.maxPlayers = 8;
    w.applicationData.assign(100, 'r');
    w.reply.assign(306, 'p');
    w.members = {m1, m2};
    Join j;
    j.application = Guid::random();
    j.name = "bob";
    j.proof[31] = 1;
    // Each message kind appears at least once, and Data appears twice, once with an empty payload,
    // so the round trip covers both the smallest and a filled case.
    return {Challenge{Guid::random(), Guid::random(), {1, 2, 3}},
            j,
            Rejoin{Guid::random(), Guid::random(), 9, 7, {5}},
            w,
            Refuse{result::InvalidPassword},
            PlayerAdded{m2},
            PlayerRemoved{9},
            Data{0, 0x62, {2, 0, 0, 1}},
            Data{7, 0x08, {}},
            Relay{9, std::vector<uint8_t>(36, 2)},
            RttTable{{{7, 12}, {9, 40}}},
            Terminate{}};
}

} // namespace

TEST(SessionWire, EveryMessageRoundTripsAndEveryTruncationIsRefused)
{
    for (const Message& m : samples()) {
        auto bytes = encode(m);
        Message back;
        ASSERT_EQ(decode(bytes.data(), bytes.size(), back), DecodeError::Ok) << m.index();
        // Re-encoding the decoded message must give the same bytes, so any field the decoder drops
        // or changes shows up as a mismatch.
        EXPECT_EQ(encode(back), bytes) << m.index();
        // Messages whose tail is a free-length payload accept shorter packets as shorter payloads.
        size_t minimal = std::holds_alternative<Data>(m) ? 6 : std::holds_alternative<Relay>(m) ? 5 : bytes.size();
        for (size_t n = 0; n < minimal; ++n) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
            EXPECT_NE(decode(cut.data(), cut.size(), back), DecodeError::Ok) << m.index() << " cut at " << n;
        }
        // One extra byte after a fixed-length message is refused as TrailingBytes; for Data and
        // Relay it would just be one more payload byte, so they are skipped.
        if (!std::holds_alternative<Data>(m) && !std::holds_alternative<Relay>(m)) {
            bytes.push_back(0);
            EXPECT_EQ(decode(bytes.data(), bytes.size(), back), DecodeError::TrailingBytes) << m.index();
        }
    }
}

TEST(SessionWire, ZeroIdsUnknownKindsAndOversizedFieldsAreRefused)
{
    Message out;
    struct Case {
        std::vector<uint8_t> bytes;
        DecodeError want;
    };
    std::vector<uint8_t> longName = encode(Join{});
    // The two bytes, low first, read as 256, one over the limit; appending 256 name bytes makes
    // sure the refusal comes from the length check and not from running out of input.
    longName[1 + 16 + 16 + 32 + 16] = 0x00;  // name length 0x0100 = 256 > 255
    longName[1 + 16 + 16 + 32 + 16 + 1] = 0x01;
    longName.resize(longName.size() + 256, 'x');
    std::vector<uint8_t> manyMembers = encode(RttTable{});
    // A member count of 65535 with no entries behind it must be refused as TooLong, not Truncated,
    // so the count is checked before any entry is read.
    manyMembers[1] = 0xFF, manyMembers[2] = 0xFF;
    // Kind 0 and 200 are unknown. A zero player id, a Relay to id 0 and a Refuse with result 0 are
    // bad values, while a Relay with an empty payload is still accepted.
    for (const Case& c : {Case{{}, DecodeError::Empty}, Case{{0}, DecodeError::UnknownKind},
                          Case{{200, 1, 2}, DecodeError::UnknownKind}, Case{encode(PlayerRemoved{0}), DecodeError::BadValue},
                          Case{encode(Relay{1, {}}), DecodeError::Ok}, Case{{uint8_t(Kind::Relay), 0, 0, 0, 0}, DecodeError::BadValue},
                          Case{encode(Refuse{0}), DecodeError::BadValue}, Case{longName, DecodeError::TooLong},
                          Case{manyMembers, DecodeError::TooLong}})
        EXPECT_EQ(decode(c.bytes.data(), c.bytes.size(), out), c.want);
}

TEST(SessionWire, DiscoveryDatagramsAreFixedSizeQuestionsAndCheckedAnswers)
{
    EnumRequest q{Guid::random(), 77, 1234};
    auto req = encodeRaw(q);
    EXPECT_EQ(req.size(), kEnumRequestSize);
    EXPECT_TRUE(isRawPacket(req.data(), req.size()));
    RawMessage back;
    ASSERT_EQ(decodeRaw(req.data(), req.size(), back), DecodeError::Ok);
    EXPECT_EQ(std::get<EnumRequest>(back).token, 77u);
    auto shortReq = req;
    // 100 bytes is shorter than the fixed request size, so this is refused as Truncated.
    shortReq.resize(100);
    EXPECT_EQ(decodeRaw(shortReq.data(), shortReq.size(), back), DecodeError::Truncated);

    EnumReply a;
    a.application = Guid::random();
    a.name = "alpha";
    a.maxPlayers = 3;
    a.currentPlayers = 1;
    a.passwordRequired = true;
    a.applicationData.assign(100, 'z');
    auto rep = encodeRaw(a);
    EXPECT_LE(rep.size(), kEnumRequestSize);  // an answer is never bigger than the question
    ASSERT_EQ(decodeRaw(rep.data(), rep.size(), back), DecodeError::Ok);
    auto& got = std::get<EnumReply>(back);
    EXPECT_EQ(got.name, "alpha");
    EXPECT_TRUE(got.passwordRequired);
    EXPECT_EQ(got.applicationData, a.applicationData);
    // Every prefix of the reply is refused, down to zero bytes, so a cut reply never yields a
    // partial answer.
    for (size_t n = 0; n < rep.size(); ++n)
        EXPECT_NE(decodeRaw(rep.data(), n, back), DecodeError::Ok) << n;
    // ENet's own packets are not taken for discovery.
    uint8_t enetLike[] = {0x80, 0x00, 0x12, 0x34, 0x82, 0xFF, 0x00, 0x01, 0, 0};
    // The discovery check must not claim an ENet packet, or the two traffic kinds would mix on one
    // socket.
    EXPECT_FALSE(isRawPacket(enetLike, sizeof enetLike));
}

TEST(SessionCrypto, HmacMatchesThePublishedVectorAndProofsBindNonceAndPassword)
{
    const std::string key = "Jefe", msg = "what do ya want for nothing?";
    auto d = crypto::hmacSha256(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                                reinterpret_cast<const uint8_t*>(msg.data()), msg.size());
    const uint8_t want[32] = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e, 0x6a, 0x04, 0x24,
                              0x26, 0x08, 0x95, 0x75, 0xc7, 0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27,
                              0x39, 0x83, 0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
    // The fixed key and message must give exactly this digest, byte for byte.
    EXPECT_EQ(0, memcmp(d.data(), want, 32));

    Guid app = Guid::random(), inst = Guid::random();
    Nonce n1{1}, n2{2};
    auto k = crypto::sessionKey("secret", inst);
    auto p = crypto::joinProof(k, n1, app, inst);
    // The same password, nonce and instance give an equal proof; changing the nonce, the
    // password's letter case or the instance each gives a different one.
    EXPECT_TRUE(crypto::digestsEqual(p, crypto::joinProof(crypto::sessionKey("secret", inst), n1, app, inst)));
    EXPECT_FALSE(crypto::digestsEqual(p, crypto::joinProof(k, n2, app, inst)));  // a replayed proof fails
    EXPECT_FALSE(crypto::digestsEqual(p, crypto::joinProof(crypto::sessionKey("Secret", inst), n1, app, inst)));
    EXPECT_FALSE(crypto::digestsEqual(p, crypto::joinProof(crypto::sessionKey("secret", Guid::random()), n1, app, inst)));
}

TEST(SessionGuid, ParsesAndPrintsTheApplicationGuid)
{
    auto g = Guid::parse("{69FB063E-7655-220B-0115-276C968EA977}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->toString(), "{69FB063E-7655-220B-0115-276C968EA977}");
    EXPECT_EQ(g->bytes[0], 0x69);
    // The parser accepts lower case and no braces and yields the same Guid as the braced
    // upper-case form.
    EXPECT_EQ(Guid::parse("69fb063e-7655-220b-0115-276c968ea977"), g);
    // These are refused: an empty string, a last group one digit short, a wrong separator and a
    // non-hex digit.
    for (const char* bad : {"", "{69FB063E-7655-220B-0115-276C968EA97}", "{69FB063E+7655-220B-0115-276C968EA977}",
                            "{69FB063E-7655-220B-0115-276C968EA97G}"})
        EXPECT_FALSE(Guid::parse(bad)) << bad;
    EXPECT_NE(Guid::random(), Guid::random());
    // A default-constructed Guid is null, unlike the random ones compared just above.
    EXPECT_TRUE(Guid{}.isNull());
}

// Feeds any bytes to the session packet decoders; whatever decodes must encode back to the same bytes.
#include "platform/session/session_wire.h"

#include <cstdlib>
#include <cstring>

using namespace session;
using namespace session::wire;

// Any input that decode accepts must encode back to exactly the same bytes, and std::abort makes
// the fuzzer keep the input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Message m;
    if (decode(data, size, m) == DecodeError::Ok) {
        auto again = encode(m);
        // The size check comes first, so memcmp never reads past the shorter buffer, and it is
        // skipped for an empty input.
        if (again.size() != size || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
    }
    RawMessage r;
    // Of the raw messages, only an EnumReply is held to the byte-for-byte round trip; other raw
    // variants that decode are not compared.
    if (decodeRaw(data, size, r) == DecodeError::Ok && std::holds_alternative<EnumReply>(r)) {
        auto again = encodeRaw(r);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    }
    return 0;
}

// The seeds are encoder output for the message kinds, so mutation starts from well-formed packets
// rather than from noise.
extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    Welcome w;
    w.you = 2;
    w.host = 1;
    w.sessionName = "alpha";
    w.applicationData.assign(100, 'r');
    w.reply.assign(306, 0);
    w.members = {MemberRecord{1, 0x0100007f, 2302, {}, "hote"}, MemberRecord{2, 0x0100007f, 40000, {}, "bob"}};
    EnumReply a;
    a.name = "alpha";
    a.applicationData.assign(100, 'x');
    return {encode(w),
            encode(Join{Guid{}, Guid{}, {}, {}, "bob"}),
            encode(Rejoin{Guid{}, Guid{}, 2, 1, {}}),
            encode(Challenge{}),
            encode(Refuse{result::SessionFull}),
            encode(PlayerAdded{MemberRecord{3, 1, 2, {}, "c"}}),
            encode(PlayerRemoved{3}),
            encode(Data{0, 0x62, std::vector<uint8_t>(36, 2)}),
            encode(Relay{3, {1, 'h', 'i', 0}}),
            encode(RttTable{{{1, 10}, {2, 20}}}),
            encode(Terminate{}),
            encodeRaw(EnumRequest{Guid{}, 1, 2}),
            encodeRaw(a)};
}

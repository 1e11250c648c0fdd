// Feeds arbitrary bytes to the chat framing (split at every possible point), the character filter and
// the push readers, checking the bounds each promises.
#include "online/chat_protocol.h"
#include "online/web_client.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    std::vector<std::string> frames;
    ChatFrameSplitter whole, pieces;
    whole.feed(text, size, frames);
    // The same bytes in pieces whose sizes the input's first byte picks must give the same messages.
    std::vector<std::string> again;
    std::size_t step = size ? (data[0] % 7) + 1 : 1;
    for (std::size_t at = 0; at < size; at += step)
        pieces.feed(text + at, std::min(step, size - at), again);
    if (again != frames || whole.pending() > kChatMaxMessage)
        __builtin_trap();
    for (const std::string& f : frames) {
        if (f.empty() || f.size() > kChatMaxMessage)
            __builtin_trap();
        std::string clean = sanitizeChatText(f);
        if (clean.size() != f.size())
            __builtin_trap();
        WebClient::classifyChatMessage(clean);
        std::string pseudo, msg;
        WebClient::decodeChatLine(clean, pseudo, msg);
        WebClient::decodeScrollText(clean);
    }
    // Outgoing lines stay within one message whatever the text.
    std::string line = formatChatLine(std::string(text, size < 64 ? size : 64), std::string(text, size), size & 1);
    if (line.size() > kChatMaxMessage)
        __builtin_trap();
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (std::string s : {std::string("<racine><pseudo>bob</pseudo><msg>salut</msg></racine>") + '\0',
                          std::string("<STORM>0</STORM>") + '\0' + "<NIGHT>1</NIGHT>" + '\0',
                          std::string("<SCROLL><LINE>a</LINE><LINE>b</LINE></SCROLL>") + '\0' + "<KIL"})
        seeds.emplace_back(s.begin(), s.end());
    return seeds;
}

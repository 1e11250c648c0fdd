// Feeds arbitrary bytes to the downloader's response-header reader and copyLeft.
#include "online/downloader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view block(reinterpret_cast<const char*>(data), size);
    DownloadHeader h = readDownloadHeader(block);
    // An Ok header must have a non-negative length and a body start between 16 and the block size.
    if (h.outcome == DownloadHeader::Ok && (h.length < 0 || h.bodyStart > size || h.bodyStart < 16))
        __builtin_trap();
    // Only the text before the first NUL byte is kept, so c_str() ends where the bytes end.
    std::string text(block.substr(0, block.find('\0') == std::string_view::npos ? size : block.find('\0')));
    // n runs from -8 to 247, so negative and oversized counts both reach copyLeft; a first byte of
    // 72 gives 64.
    int n = size ? int(data[0]) - 8 : 0;
    const char* left = copyLeft(text.c_str(), n);
    // Only a count from 0 to the text length must yield exactly n characters.
    if (n >= 0 && std::size_t(n) <= text.size() && std::strlen(left) != std::size_t(n))
        __builtin_trap();
    isSafeDownloadHost(block);
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // The seeds are a 200 reply with a body, a 404 with no length, and a length beyond the 32-bit
    // range.
    for (std::string s : {std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"),
                          std::string("HTTP/1.1 404 Not Found\r\n\r\n"),
                          std::string("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n")})
        seeds.emplace_back(s.begin(), s.end());
    return seeds;
}

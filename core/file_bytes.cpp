// Whole-file reads for the (bytes, size) parsers.
#include "core/file_bytes.h"

#include <cstdio>

bool readFileBytes(const char* path, std::vector<uint8_t>& out, uint64_t maxBytes)
{
    out.clear();
    if (!path)
        return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    // ftell returns -1 on failure, which the len >= 0 test then rejects.
    long len = ok ? std::ftell(f) : -1;
    ok = ok && len >= 0 && static_cast<uint64_t>(len) <= maxBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<size_t>(len));
        // For an empty file fread is skipped, and the result is an empty vector with true.
        ok = len == 0 || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    // After any failure the vector is left empty, never partly filled.
    if (!ok)
        out.clear();
    return ok;
}

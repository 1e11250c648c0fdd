// Reads a whole file into memory for the parsers that take (bytes, size).
#pragma once

#include <cstdint>
#include <vector>

// False when the path is null, the file cannot be opened or read, or it is larger than maxBytes.
bool readFileBytes(const char* path, std::vector<uint8_t>& out, uint64_t maxBytes = 512ull << 20);

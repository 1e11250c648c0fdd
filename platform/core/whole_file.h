// The one reader of whole files for every loader: each caller gives its size cap, and a file past it is
// refused with a typed error before any byte of it is read.
#pragma once

#include "platform/core/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FileReadError : uint8_t { Ok, Missing, Unreadable, TooLarge };

// A short English name of the error, for messages.
const char* fileReadErrorName(FileReadError e);

// Reads the whole file at path into out, or clears out and says why not. Only regular files are read;
// maxBytes is checked against the file's size before anything is allocated.
FileReadError readWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out);

// Read-only view of a whole file for one parse pass, mapped from the page cache rather than copied into
// fresh memory. Where mapping is refused (empty files) the bytes are read into a buffer, with the same view.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Same checks and errors as readWholeFile.
    FileReadError open(const std::string& path, uint64_t maxBytes);
    // Gives the bytes back; data() is null afterwards.
    void close();

    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    ByteReader reader() const { return ByteReader(data_, size_); }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::vector<uint8_t> copy_;
};

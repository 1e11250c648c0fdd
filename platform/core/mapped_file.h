// A file's bytes in memory for one read pass, mapped from the page cache rather than copied into fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Read-only view of a whole file. Mapping costs no zero-filled copy of the file; where mapping is refused
// (empty files, special files) the bytes are read into a buffer instead, with the same view.
class MappedFile {
public:
    enum class OpenResult { Ok, Missing, Unreadable, TooLarge };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Opens path and makes its bytes readable; files above maxBytes are refused before any byte is read.
    OpenResult open(const std::string& path, uint64_t maxBytes);
    // Gives the bytes back; data() is null afterwards.
    void close();

    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    void* mapping_ = nullptr;
    std::vector<uint8_t> copy_;
};

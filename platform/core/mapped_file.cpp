// Whole-file views through mmap, falling back to a plain read.
#include "platform/core/mapped_file.h"

#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile() { close(); }

// Can be called more than once; afterwards neither a mapping nor a copy is held.
void MappedFile::close()
{
    if (mapping_)
        munmap(mapping_, size_);
    mapping_ = nullptr;
    copy_.clear();
    copy_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
}

MappedFile::OpenResult MappedFile::open(const std::string& path, uint64_t maxBytes)
{
    // Any earlier view is dropped first, so every failed open leaves the object empty.
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return OpenResult::Missing;
    struct stat st {};
    // Only regular files are accepted; directories and devices give Unreadable.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return OpenResult::Unreadable;
    }
    // The size limit is checked before any memory is mapped or allocated.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return OpenResult::TooLarge;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // Populated at once: one call maps every page instead of one fault per page during the parse.
    void* m = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
    // An empty file skips mmap, which rejects a zero length, and takes the copy path, ending Ok
    // with size 0.
    if (m != MAP_FAILED) {
        ::close(fd);
        mapping_ = m;
        data_ = static_cast<const uint8_t*>(m);
        size_ = size;
        return OpenResult::Ok;
    }
    // The descriptor is closed before bad_alloc propagates to the caller.
    try {
        copy_.resize(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw;
    }
    std::size_t got = 0;
    // read may return fewer bytes than asked for. A return of 0 (the file shrank) or an error ends
    // the loop.
    while (got < size) {
        const ssize_t n = ::read(fd, copy_.data() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A short read is reported as Unreadable and the partial copy is discarded.
    if (got != size) {
        copy_.clear();
        return OpenResult::Unreadable;
    }
    data_ = copy_.data();
    size_ = size;
    return OpenResult::Ok;
}

// Whole-file reads with a caller's cap: a plain read into a vector, or a view through mmap.
#include "platform/core/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor on every path out.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a regular file no larger than maxBytes and gives its size.
FileReadError openCapped(const std::string& path, uint64_t maxBytes, Fd& fd, std::size_t& size)
{
    // Anything but a regular file is refused before it is opened: opening a named pipe waits for a writer
    // that may never come, and opening a device may act on it. The open itself does not wait either, for a
    // pipe put in the file's place between the two looks; the look after it is the one that counts.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadError::Missing : FileReadError::Unreadable;
    if (!S_ISREG(st.st_mode))
        return FileReadError::Unreadable;
    fd.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileReadError::Missing : FileReadError::Unreadable;
    if (fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return FileReadError::Unreadable;
    if (static_cast<uint64_t>(st.st_size) > maxBytes || static_cast<uint64_t>(st.st_size) > SIZE_MAX)
        return FileReadError::TooLarge;
    size = static_cast<std::size_t>(st.st_size);
    return FileReadError::Ok;
}

// Reads exactly size bytes; a file cut short meanwhile is unreadable, one that grew is read to its old size.
FileReadError readExactly(int fd, std::size_t size, std::vector<uint8_t>& out)
{
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != size) {
        out.clear();
        return FileReadError::Unreadable;
    }
    return FileReadError::Ok;
}

} // namespace

const char* fileReadErrorName(FileReadError e)
{
    switch (e) {
    case FileReadError::Ok: return "ok";
    case FileReadError::Missing: return "missing";
    case FileReadError::Unreadable: return "cannot be read";
    case FileReadError::TooLarge: return "above its size limit";
    }
    return "?";
}

FileReadError readWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    out.clear();
    Fd fd;
    std::size_t size = 0;
    FileReadError e = openCapped(path, maxBytes, fd, size);
    if (e != FileReadError::Ok)
        return e;
    return readExactly(fd.fd, size, out);
}

WholeFile::~WholeFile() { close(); }

void WholeFile::close()
{
    if (mapping_)
        munmap(mapping_, size_);
    mapping_ = nullptr;
    copy_.clear();
    copy_.shrink_to_fit();
    data_ = nullptr;
    size_ = 0;
}

FileReadError WholeFile::open(const std::string& path, uint64_t maxBytes)
{
    close();
    Fd fd;
    std::size_t size = 0;
    FileReadError e = openCapped(path, maxBytes, fd, size);
    if (e != FileReadError::Ok)
        return e;
    // Populated at once: one call maps every page instead of one fault per page during the parse.
    void* m = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.fd, 0) : MAP_FAILED;
    if (m != MAP_FAILED) {
        mapping_ = m;
        data_ = static_cast<const uint8_t*>(m);
        size_ = size;
        return FileReadError::Ok;
    }
    e = readExactly(fd.fd, size, copy_);
    if (e != FileReadError::Ok)
        return e;
    data_ = copy_.data();
    size_ = size;
    return FileReadError::Ok;
}

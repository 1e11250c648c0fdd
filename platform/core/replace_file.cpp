// One fixed temporary per file (locked, truncated, written, fsync'ed, renamed): a crash during a save leaves
// at most that one temporary, which the next save of the file reuses.
#include "platform/core/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string replacementPathFor(const std::string& path)
{
    // Beside the target, so the rename stays within one file system; hidden, so nobody picks it up.
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return "." + path + ".tmp";
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
}

bool replaceFileContents(const std::string& path, std::string_view text, unsigned mode)
{
    const std::string tmp = replacementPathFor(path);
    int fd = -1;
    bool ok = false;
    // Two saves of one file (threads or processes) take turns on the shared temporary. A save that waited
    // may wake holding the file the other one just renamed into place: it then starts again on a new one.
    for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
        if (fd >= 0)
            ::close(fd);
        // No symbolic link is followed, and the file must be a plain one: the folder may be shared.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
        if (fd < 0)
            return false;
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode) || ::flock(fd, LOCK_EX) != 0)
            break;
        ok = ::stat(tmp.c_str(), &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
    }
    ok = ok && ::ftruncate(fd, 0) == 0 && ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Renamed while still locked, so a waiting save never writes into the file just put in place.
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    int why = errno;
    if (!ok)
        ::unlink(tmp.c_str());
    ::close(fd);
    errno = why;
    return ok;
}

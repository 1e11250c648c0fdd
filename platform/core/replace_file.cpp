// Temporary file beside the target, fsync, rename: the target's mode kept, read-only targets refused.
#include "platform/core/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a new hidden file beside path with the given mode (less the umask); -1 and errno on failure.
int openTemporary(const std::string& path, unsigned mode, std::string& tmp)
{
    std::string::size_type slash = path.rfind('/');
    std::string base = slash == std::string::npos ? "." + path : path.substr(0, slash + 1) + "." + path.substr(slash + 1);
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(random() & 0xffffffffffffull));
        tmp = base + suffix;
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

bool replaceFileContents(const std::string& path, std::string_view text, unsigned createMode, unsigned keepMask)
{
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    // A link is replaced, not followed: it may have been planted to make us overwrite another file.
    bool keepMode = exists && S_ISREG(st.st_mode);
    if (keepMode && (!(st.st_mode & S_IWUSR) || ::access(path.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }

    std::string tmp;
    int fd = openTemporary(path, keepMode ? 0600 : createMode, tmp);
    if (fd < 0)
        return false;
    // The creation mode went through the umask; a kept mode is set as it was (fchmod ignores the umask).
    bool ok = !keepMode || ::fchmod(fd, st.st_mode & 07777 & keepMask) == 0;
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
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        int why = errno;
        ::unlink(tmp.c_str());
        errno = why;
    }
    return ok;
}

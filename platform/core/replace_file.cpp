// Temporary file, fsync, rename.
#include "platform/core/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

bool replaceFileContents(const std::string& path, std::string_view text, unsigned mode)
{
    // Beside the target, so the rename stays within one file system; hidden, so nobody picks it up.
    std::string tmp;
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        tmp = "." + path;
    else
        tmp = path.substr(0, slash + 1) + "." + path.substr(slash + 1);
    tmp += ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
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

// One fixed temporary per file (locked, truncated, written, fsync'ed, renamed), the target's mode kept,
// read-only targets refused and links replaced rather than followed.
#include "platform/core/replace_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process umask, read without changing it (umask() would race with other threads creating files).
unsigned currentUmask()
{
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 022;
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                std::sscanf(line + 6, "%o", &mask);
                break;
            }
        std::fclose(f);
        return mask & 0777;
    }
    return 022;
}

// Every errno a save can leave (the calls of replaceFileContents: lstat, access, open, fstat, flock, stat,
// ftruncate, fchmod, write, fsync, rename) and what it means for the file being saved. Short, and without
// accents: the line goes to the game's panels as well as to the settings tool.
struct FailureReason {
    int why;
    const char* text;
};
constexpr FailureReason kFailureReasons[] = {
    {ENOSPC, "disque plein"},
    {EDQUOT, "disque plein"},
    {EACCES, "pas le droit d'y ecrire"},
    {EPERM, "pas le droit d'y ecrire"},
    {EROFS, "disque en lecture seule"},
    {EEXIST, "nom du fichier temporaire deja pris"},
    {ENXIO, "nom du fichier temporaire deja pris"}, // a pipe or socket there, opened without waiting
    {ENODEV, "nom du fichier temporaire deja pris"}, // a device file there
    {EISDIR, "un dossier porte ce nom"},
    {ENOTEMPTY, "un dossier porte ce nom"},
    {ENOENT, "dossier introuvable"},
    {ENOTDIR, "un element du chemin n'est pas un dossier"},
    {ENAMETOOLONG, "chemin trop long"},
    {ELOOP, "trop de liens symboliques dans le chemin"},
    {EFBIG, "fichier trop gros"},
    {EOVERFLOW, "fichier trop gros"},
    {EMFILE, "trop de fichiers ouverts"},
    {ENFILE, "trop de fichiers ouverts"},
    {ENOMEM, "memoire insuffisante"},
    {EIO, "erreur du disque"},
    {ENOLCK, "verrou impossible sur ce disque"},
    {EINTR, "enregistrement interrompu"},
    {EAGAIN, "fichier occupe par un autre programme"}, // EWOULDBLOCK too: a lease, or saves that never let go
    {ETXTBSY, "fichier occupe par un autre programme"},
    {EBUSY, "fichier occupe par le systeme"}, // a file mounted over the settings file
    {EXDEV, "fichier sur un autre disque que son dossier"},
    {EINVAL, "operation refusee par le disque"},
    {EOPNOTSUPP, "operation refusee par le disque"},
    {ENOSYS, "operation refusee par le disque"},
    {ESTALE, "disque reseau injoignable"},
    {ENOTCONN, "disque reseau injoignable"},
    {ETIMEDOUT, "disque reseau injoignable"},
    {EHOSTDOWN, "disque reseau injoignable"},
};

} // namespace

std::string replaceFailureText(int why)
{
    for (const FailureReason& r : kFailureReasons)
        if (r.why == why)
            return r.text;
    // Never the system's English text: a French line with the number, which a search finds.
    return why == 0 ? "cause inconnue" : "erreur systeme " + std::to_string(why);
}

namespace {

std::string failureLine(const char* couldNot, const std::string& path, int why)
{
    return std::string("Impossible ") + couldNot + " " + path + " (" + replaceFailureText(why) + ")";
}

} // namespace

std::string saveFailureLine(const std::string& path, int why) { return failureLine("d'enregistrer", path, why); }

std::string deleteFailureLine(const std::string& path, int why) { return failureLine("de supprimer", path, why); }

std::string replacementPathFor(const std::string& path)
{
    // Beside the target, so the rename stays within one file system; hidden, so nobody picks it up.
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return "." + path + ".tmp";
    return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
}

bool replaceFileContents(const std::string& path, std::string_view text, unsigned createMode, unsigned keepMask)
{
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return false;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // A link is replaced, not followed: it may have been planted to make us overwrite another file.
    const bool keepMode = exists && S_ISREG(st.st_mode);
    // The owner bit counts even for root, whom access() lets through; access() says why for everyone else
    // (EROFS on a read-only disk is not a missing right).
    if (keepMode && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    if (keepMode && ::access(path.c_str(), W_OK) != 0)
        return false;
    const unsigned mode = keepMode ? (st.st_mode & 07777 & keepMask) : (createMode & 07777 & ~currentUmask());

    const std::string tmp = replacementPathFor(path);
    int fd = -1;
    bool ok = false;
    // Two saves of one file (threads or processes) take turns on the shared temporary. A save that waited
    // may wake holding the file the other one just renamed into place: it then starts again on a new one.
    constexpr int kAttempts = 8;
    int attempt = 0;
    for (; attempt < kAttempts && !ok; ++attempt) {
        if (fd >= 0)
            ::close(fd);
        // No symbolic link is followed, and the file must be a plain one: the folder may be shared. A pipe
        // put there would hold a plain open until someone read it: this one fails at once instead.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            // A link (not followed), a folder, a pipe nobody reads, a socket or a device file holds the
            // temporary's name: one reason for all of them, as for the ones the checks below find.
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == ENODEV)
                errno = EEXIST;
            return false;
        }
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) != 0)
            break;
        if (!S_ISREG(mine.st_mode)) {
            errno = EEXIST; // something other than a file holds the temporary's name
            break;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            break;
        ok = ::stat(tmp.c_str(), &named) == 0 && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev;
    }
    if (!ok && attempt == kAttempts)
        errno = EAGAIN; // other saves renamed the temporary away each time this one got it
    ok = ok && ::ftruncate(fd, 0) == 0 && ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            errno = EIO; // nothing written and no reason given: the disk did not take it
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

std::size_t removeStaleTemporaries(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    auto isStale = [&](const char* name) {
        const std::size_t len = std::strlen(name);
        if (len != prefix.size() + 6 || std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            return false;
        for (std::size_t i = prefix.size(); i < len; ++i)
            if (!std::isalnum(static_cast<unsigned char>(name[i])))
                return false;
        return true;
    };
    std::size_t removed = 0;
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        if (!isStale(e->d_name))
            continue;
        struct stat st {};
        // lstat's view: a link named like a temporary is neither followed nor removed.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(fd, e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// The one rule of every settings writer: whole files only, read-only files untouched, modes kept, links
// replaced and never written through.
#include "platform/core/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path dir;
    mode_t oldMask;
    explicit Scratch(mode_t mask)
    {
        char tmpl[] = "/tmp/vt_replace_XXXXXX";
        dir = ::mkdtemp(tmpl);
        oldMask = ::umask(mask);
    }
    ~Scratch()
    {
        ::umask(oldMask);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

unsigned modeOf(const fs::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }

} // namespace

TEST(ReplaceFile, ModesOfNewAndExistingFiles)
{
    struct Case {
        const char* name;
        int existingMode; // -1: no file yet
        unsigned createMode, keepMask;
        mode_t umask;
        unsigned expected;
    } cases[] = {
        {"new file follows the umask", -1, 0666, 07777, 022, 0644},
        {"new file under a strict umask", -1, 0666, 07777, 077, 0600},
        {"new player file stays private", -1, 0600, 0600, 0, 0600},
        {"existing mode kept whatever the umask", 0664, 0666, 07777, 077, 0664},
        {"existing group-readable mode kept", 0640, 0666, 07777, 022, 0640},
        {"a private file never widens", 0644, 0600, 0600, 022, 0600},
    };
    for (const Case& c : cases) {
        Scratch s(c.umask);
        const fs::path file = s.dir / "settings.ini";
        if (c.existingMode >= 0) {
            std::ofstream(file) << "old";
            ::chmod(file.c_str(), mode_t(c.existingMode));
        }
        ASSERT_TRUE(replaceFileContents(file.string(), "new text", c.createMode, c.keepMask)) << c.name;
        EXPECT_EQ(slurp(file), "new text") << c.name;
        EXPECT_EQ(modeOf(file), c.expected) << c.name << std::oct << " got 0" << modeOf(file);
        EXPECT_EQ(entries(s.dir), 1u) << c.name << ": temporary file left";
    }
}

TEST(ReplaceFile, ReadOnlyFileIsLeftAsItIsAndTheCallerTold)
{
    Scratch s(022);
    const fs::path file = s.dir / "config.ini";
    std::ofstream(file) << "protected";
    ::chmod(file.c_str(), 0444);
    errno = 0;
    EXPECT_FALSE(replaceFileContents(file.string(), "changed", 0666));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(slurp(file), "protected");
    EXPECT_EQ(modeOf(file), 0444u);
    EXPECT_EQ(entries(s.dir), 1u);
}

TEST(ReplaceFile, LinkIsReplacedAndItsTargetNeverWritten)
{
    Scratch s(022);
    const fs::path target = s.dir / "someone_elses_file";
    std::ofstream(target) << "precious";
    ::chmod(target.c_str(), 0600);
    const fs::path link = s.dir / "config.ini";
    fs::create_symlink(target, link);

    ASSERT_TRUE(replaceFileContents(link.string(), "settings", 0666));
    EXPECT_EQ(slurp(target), "precious");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(slurp(link), "settings");
    EXPECT_EQ(modeOf(link), 0644u) << "a replaced link is a new file";

    // A link to nowhere, or to a read-only file, is replaced the same way.
    fs::remove(link);
    fs::create_symlink(s.dir / "absent", link);
    EXPECT_TRUE(replaceFileContents(link.string(), "again", 0666));
    EXPECT_FALSE(fs::exists(s.dir / "absent"));
    EXPECT_EQ(slurp(link), "again");
}

TEST(ReplaceFile, FolderInTheWayOrUnwritableFolderFailsCleanly)
{
    Scratch s(022);
    fs::create_directory(s.dir / "config.ini");
    EXPECT_FALSE(replaceFileContents((s.dir / "config.ini").string(), "x", 0666));
    EXPECT_TRUE(fs::is_directory(s.dir / "config.ini"));

    if (::geteuid() != 0) { // root writes into any folder
        const fs::path locked = s.dir / "locked";
        fs::create_directory(locked);
        std::ofstream(locked / "config.ini") << "old";
        ::chmod(locked.c_str(), 0555);
        EXPECT_FALSE(replaceFileContents((locked / "config.ini").string(), "x", 0666));
        ::chmod(locked.c_str(), 0755);
        EXPECT_EQ(slurp(locked / "config.ini"), "old");
        EXPECT_EQ(entries(locked), 1u);
    }
}

// Something other than a plain file where the temporary goes (the folder may be shared): the save fails at
// once, without waiting for a pipe's reader or following a link, the file stays as it was, and the reason
// says what is in the way.
TEST(ReplaceFile, SomethingElseInTheTemporarysPlaceFailsAtOnceAndSaysSo)
{
    std::vector<int> held; // a pipe's reader and a socket, closed at the end
    const struct {
        const char* what;
        std::function<bool(const std::string& tmp, const fs::path& dir)> put;
    } cases[] = {
        {"a pipe nobody reads", [](const std::string& tmp, const fs::path&) { return ::mkfifo(tmp.c_str(), 0600) == 0; }},
        {"a pipe somebody reads",
         [&](const std::string& tmp, const fs::path&) {
             if (::mkfifo(tmp.c_str(), 0600) != 0)
                 return false;
             held.push_back(::open(tmp.c_str(), O_RDONLY | O_NONBLOCK));
             return held.back() >= 0;
         }},
        {"a socket",
         [&](const std::string& tmp, const fs::path&) {
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             if (tmp.size() >= sizeof addr.sun_path)
                 return false;
             std::memcpy(addr.sun_path, tmp.c_str(), tmp.size() + 1);
             held.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
             return held.back() >= 0 && ::bind(held.back(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         }},
        {"a folder", [](const std::string& tmp, const fs::path&) { return fs::create_directory(tmp); }},
        {"a link to a file",
         [](const std::string& tmp, const fs::path& dir) {
             std::ofstream(dir / "victim") << "precious";
             return ::symlink((dir / "victim").c_str(), tmp.c_str()) == 0;
         }},
        {"a link to nowhere",
         [](const std::string& tmp, const fs::path& dir) { return ::symlink((dir / "absent").c_str(), tmp.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s(022);
        const fs::path file = s.dir / "config.ini";
        std::ofstream(file) << "old";
        const std::string tmp = replacementPathFor(file.string());
        ASSERT_TRUE(c.put(tmp, s.dir));
        std::promise<std::pair<bool, int>> saved;
        std::future<std::pair<bool, int>> result = saved.get_future();
        std::thread save([&] {
            const bool ok = replaceFileContents(file.string(), "new", 0666);
            saved.set_value({ok, errno});
        });
        const bool waited = result.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
        if (waited) // let the stuck save go: a reader opens the pipe
            ::close(::open(tmp.c_str(), O_RDONLY | O_NONBLOCK));
        save.join();
        EXPECT_FALSE(waited) << "the save waited for someone to read the pipe";
        const auto [ok, why] = result.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(why, EEXIST) << std::strerror(why);
        EXPECT_EQ(replaceFailureText(why), "nom du fichier temporaire deja pris");
        EXPECT_EQ(slurp(file), "old");
        if (fs::exists(s.dir / "victim"))
            EXPECT_EQ(slurp(s.dir / "victim"), "precious");
        EXPECT_FALSE(fs::exists(s.dir / "absent"));
    }
    for (int fd : held)
        ::close(fd);
}

// Each errno a save can leave (from lstat, access, open, fstat, flock, stat, ftruncate, fchmod, write, fsync
// and rename) has its reason in French, without accents; any other gives its number, never the system's
// English words.
TEST(ReplaceFile, AFailedSaveSaysWhyInFrenchWhateverTheErrno)
{
    const std::pair<int, std::string> rows[] = {
        {ENOSPC, "disque plein"},
        {EDQUOT, "disque plein"},
        {EACCES, "pas le droit d'y ecrire"},
        {EPERM, "pas le droit d'y ecrire"},
        {EROFS, "disque en lecture seule"},
        {EEXIST, "nom du fichier temporaire deja pris"},
        {ENXIO, "nom du fichier temporaire deja pris"},
        {ENODEV, "nom du fichier temporaire deja pris"},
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
        {EAGAIN, "fichier occupe par un autre programme"},
        {EWOULDBLOCK, "fichier occupe par un autre programme"},
        {ETXTBSY, "fichier occupe par un autre programme"},
        {EBUSY, "fichier occupe par le systeme"},
        {EXDEV, "fichier sur un autre disque que son dossier"},
        {EINVAL, "operation refusee par le disque"},
        {EOPNOTSUPP, "operation refusee par le disque"},
        {ENOSYS, "operation refusee par le disque"},
        {ESTALE, "disque reseau injoignable"},
        {ENOTCONN, "disque reseau injoignable"},
        {ETIMEDOUT, "disque reseau injoignable"},
        {EHOSTDOWN, "disque reseau injoignable"},
        // None of these comes from a save; they get a sound default.
        {ECHILD, "erreur systeme " + std::to_string(ECHILD)},
        {EHWPOISON, "erreur systeme " + std::to_string(EHWPOISON)},
        {0, "cause inconnue"},
    };
    for (const auto& [why, text] : rows)
        EXPECT_EQ(replaceFailureText(why), text) << why << " " << std::strerror(why);
    // Every errno the system knows, and beyond: plain ASCII, never the system's text.
    for (int why = 0; why < 256; ++why) {
        const std::string text = replaceFailureText(why);
        EXPECT_NE(text, std::strerror(why)) << why;
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 0x7f; })) << why;
    }
}

namespace {

// Saves a new file and over an existing one in `dir`, on a small disk of its own that is first filled, then
// made read-only, in a mount namespace of a child process (the machine's own mounts are never touched).
// Gives "file: errno text" per save, one per line, then the existing file's contents, or "unavailable" where
// the system does not let this process make such a disk.
std::string saveOnFullThenReadOnlyDisk(const fs::path& dir)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        auto say = [&](const std::string& text) {
            if (::write(out[1], text.data(), text.size()) < 0)
                ::_exit(2);
        };
        const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
        if (::unshare(flags) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
            say("unavailable");
            ::_exit(0);
        }
        std::ofstream(dir / "player.ini") << "[gamma]\n5\n";
        const std::string block(4096, 'x');
        const int filler = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler); // a file open for writing would keep the disk from turning read-only
        auto save = [&] {
            for (const char* name : {"config.ini", "player.ini"}) {
                errno = 0;
                const bool saved = replaceFileContents((dir / name).string(), "[gamma]\n3\n", 0666);
                const int why = errno;
                say(name + std::string(saved ? ": saved\n" : ": " + std::to_string(why) + " " + replaceFailureText(why) + "\n"));
            }
        };
        save();
        if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            say("no remount\n");
            ::_exit(0);
        }
        save();
        say(slurp(dir / "player.ini"));
        ::_exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return said;
}

} // namespace

TEST(ReplaceFile, ASaveOnAFullOrReadOnlyDiskSaysWhyInFrench)
{
    Scratch s(022);
    const std::string said = saveOnFullThenReadOnlyDisk(s.dir);
    if (said != "unavailable") {
        const std::string full = std::to_string(ENOSPC) + " disque plein\n";
        const std::string readOnly = std::to_string(EROFS) + " disque en lecture seule\n";
        EXPECT_EQ(said, "config.ini: " + full + "player.ini: " + full + "config.ini: " + readOnly + "player.ini: " +
                            readOnly + "[gamma]\n5\n");
        return;
    }
    // No disk of its own here: a folder this process may not write, where that stops it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "neither a mount namespace nor a folder that stops root";
    const fs::path locked = s.dir / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    EXPECT_FALSE(replaceFileContents((locked / "config.ini").string(), "x", 0666));
    const int why = errno;
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(replaceFailureText(why), "pas le droit d'y ecrire");
}

// Saves that used mkstemp names left ".<name>.XXXXXX" files behind; start-up removes exactly those.
TEST(ReplaceFile, StaleTemporariesOfTheOldNamingAreRemovedAndNothingElse)
{
    Scratch s(022);
    const fs::path ini = s.dir / "player.ini";
    std::ofstream(ini) << "id=1";
    std::ofstream(s.dir / "outside") << "kept";
    const char* stale[] = {".player.ini.a8Zk2Q", ".player.ini.000000", ".player.ini.XXXXXX"};
    const char* kept[] = {".player.ini.tmp", ".player.ini.a8Zk2", ".player.ini.a8Zk2Q7", ".player.ini.a8Z-2Q",
                          "player.ini.a8Zk2Q", ".config.ini.a8Zk2Q", ".player.ini.a8Zk2Q.bak"};
    for (const char* n : stale)
        std::ofstream(s.dir / n) << "id=1 password";
    for (const char* n : kept)
        std::ofstream(s.dir / n) << "other";
    // A link and a folder with a temporary's name: neither followed nor removed.
    fs::create_symlink(s.dir / "outside", s.dir / ".player.ini.Lnk123");
    fs::create_directory(s.dir / ".player.ini.Dir123");

    EXPECT_EQ(removeStaleTemporaries(ini.string()), std::size(stale));
    for (const char* n : stale)
        EXPECT_FALSE(fs::exists(s.dir / n)) << n;
    for (const char* n : kept)
        EXPECT_TRUE(fs::exists(s.dir / n)) << n;
    EXPECT_TRUE(fs::is_symlink(s.dir / ".player.ini.Lnk123"));
    EXPECT_EQ(slurp(s.dir / "outside"), "kept");
    EXPECT_TRUE(fs::is_directory(s.dir / ".player.ini.Dir123"));
    EXPECT_EQ(slurp(ini), "id=1");
    EXPECT_EQ(removeStaleTemporaries((s.dir / "missing" / "player.ini").string()), 0u);
}

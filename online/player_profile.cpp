// Player profile: defaults, grade updates across threads, and the player.ini codec and file.
#include "online/player_profile.h"

#include "online/text_fields.h"
#include "platform/core/replace_file.h"
#include "platform/core/text_number.h"
#include "platform/core/whole_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

const char kPlaceholderBanner[] =
    "********************************************************dEBUGMODE"
    "********************************************************";

PlayerIniValues parsePlayerIni(const char* data, std::size_t size)
{
    enum class Expect { None, Id, Password };
    PlayerIniValues out;
    if (!data)
        return out;
    Expect expect = Expect::None;
    std::size_t pos = 0;
    while (pos < size) {
        // One read of at most 255 characters, ending after a line feed.
        std::size_t end = pos;
        while (end < size && end - pos < 255) {
            if (data[end++] == '\n')
                break;
        }
        std::string_view line(data + pos, end - pos);
        pos = end;
        // A zero byte ends the text of a read, as it ends a C string.
        if (auto z = line.find('\0'); z != std::string_view::npos)
            line = line.substr(0, z);
        if (line.size() >= 2 && line[0] == '/' && line[1] == '/')
            continue;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::strchr(" ,=\r\n", line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !std::strchr(" ,=\r\n", line[i]))
                ++i;
            if (start == i)
                continue;
            std::string_view token = line.substr(start, i - start);
            if (token == "[playerid]") {
                expect = Expect::Id;
            } else if (token == "[playerpwd]") {
                expect = Expect::Password;
            } else if (expect == Expect::Id) {
                out.hasId = true;
                out.id = atoiSaturated(token);
                expect = Expect::None;
            } else if (expect == Expect::Password) {
                out.hasPassword = true;
                out.password.assign(token.substr(0, sizeof(PlayerProfile::password) - 1));
                expect = Expect::None;
            }
        }
    }
    return out;
}

std::string formatPlayerIni(int32_t id, const char* password)
{
    std::string text = "[playerid]\n" + std::to_string(id) + "\n[playerpwd]\n";
    text += password ? password : "";
    text += "\n";
    return text;
}

PlayerProfile::PlayerProfile() { copyField(banner, kPlaceholderBanner); }

void PlayerProfile::setGrade(int32_t newGrade, const char* newName, int32_t newLevel, int32_t newWeaponLevel)
{
    std::lock_guard<std::mutex> g(gradeLock);
    gradeUpdated = true;
    if (newGrade != grade)
        gradeChanged = true;
    if (newGrade > grade)
        promoted = true;
    grade = newGrade;
    level = newLevel;
    weaponLevel = newWeaponLevel;
    copyField(gradeName, newName ? newName : "");
}

GradeState PlayerProfile::gradeSnapshot() const
{
    std::lock_guard<std::mutex> g(gradeLock);
    GradeState s;
    s.grade = grade;
    s.level = level;
    s.weaponLevel = weaponLevel;
    copyField(s.gradeName, gradeName);
    s.gradeUpdated = gradeUpdated;
    s.gradeChanged = gradeChanged;
    s.promoted = promoted;
    return s;
}

GradeState PlayerProfile::takeGradeState()
{
    GradeState s = gradeSnapshot();
    std::lock_guard<std::mutex> g(gradeLock);
    // Flags raised between the two locks stay for the next frame.
    if (s.gradeUpdated)
        gradeUpdated = false;
    if (s.gradeChanged)
        gradeChanged = false;
    if (s.promoted)
        promoted = false;
    return s;
}

bool PlayerProfile::save()
{
    // The service needs the plain password, so the file is kept to its owner.
    const bool ok = replaceFileContents(iniPath, formatPlayerIni(id, password), 0600, 0600);
    fileLeftBehind = !ok;
    return ok;
}

bool PlayerProfile::load()
{
    // A real player.ini is a few dozen bytes; the cap keeps a huge file from exhausting memory.
    constexpr std::size_t kMaxBytes = 1 << 16;
    std::vector<uint8_t> bytes;
    const FileReadError e = readWholeFile(iniPath, kMaxBytes, bytes);
    if (e == FileReadError::Missing)
        return true;
    if (e != FileReadError::Ok)
        return false;
    PlayerIniValues v = parsePlayerIni(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (v.hasId)
        id = v.id;
    if (v.hasPassword)
        copyField(password, v.password);
    return true;
}

bool PlayerProfile::deleteFile()
{
    // A missing file is already deleted, which remove does not count as an error.
    std::error_code failed;
    std::filesystem::remove(iniPath, failed);
    fileLeftBehind = bool(failed);
    if (failed)
        errno = failed.value();
    return !failed;
}

std::shared_ptr<PlayerProfile> accountCopy(const PlayerProfile& profile)
{
    auto copy = std::make_shared<PlayerProfile>();
    copy->id = profile.id;
    copy->score = profile.score;
    std::memcpy(copy->password, profile.password, sizeof copy->password);
    return copy;
}

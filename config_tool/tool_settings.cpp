// Reads and writes data/config.ini for the settings tool: section tags, positional values, fixed write order.
#include "config_tool/tool_settings.h"

#include "core/settings_notice.h"
#include "platform/core/replace_file.h"
#include "platform/core/screen_size.h"
#include "platform/core/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

enum Section { None = -1, Display, Keys, Debug, Gamma, ServerXml, ServerTchat, Mouse, MusicOn, Viseur, Armes, Sound, Tenues };

const char* const sectionTags[] = {"[display]", "[keys]",  "[debug]",  "[gamma]", "[server_xml]", "[server_tchat]",
                                   "[mouse]",   "[music_on]", "[viseur]", "[armes]", "[sound]",      "[tenues]"};

// config.ini is a few hundred bytes; anything past this is not a settings file.
constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

// The game's fgets reads at most this many bytes of a line at a time; each piece is a line of its own.
constexpr std::size_t pieceLimit = 1023;

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '=' || c == '\n' || c == '\r';
}

// Whole token as a signed base-10 int32, else 0.
int toInt(const char* s)
{
    const char* p = s;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p == '\0')
        return 0;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return 0;
    return static_cast<int>(v);
}

bool toBool(const char* s)
{
    return std::strcmp(s, "true") == 0 || std::strcmp(s, "TRUE") == 0;
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

// Copies at most capacity-1 bytes and always terminates: a longer host is cut, never overflowed.
void copyHost(char* dst, const char* src, std::size_t len)
{
    len = std::min(len, static_cast<std::size_t>(ToolSettings::hostCapacity - 1));
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

} // namespace

const char* const ToolSettings::defaultAccountHost = "localhost";
const char* const ToolSettings::defaultChatHost = "localhost";

// Slot 33 ("message_spec") is 48, the game's own default: the tool's old 59 is a code the game never records.
const int ToolSettings::defaultKeys[ToolSettings::actionCount] = {
    90, 83, 68, 81, 32, 17, 1, 34, 35, 36, 33, 45, 46, 75, 2, 79, 16, 114,
    115, 113, 112, 122, 82, 49, 50, 51, 52, 53, 54, 55, 13, 9, 84, 48, 117};

ToolSettings::ToolSettings()
{
    setDefaults();
}

ToolSettings::ToolSettings(const char* path)
{
    setDefaults();
    // The game's reader: only a plain file is read (a folder or a pipe under that name would leave the tool
    // waiting or failing), and a huge file is not a settings file.
    std::vector<uint8_t> bytes;
    const FileReadError read = path ? readWholeFile(path, kMaxFileBytes, bytes) : FileReadError::Missing;
    if (read == FileReadError::Ok)
        readText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Told as the game tells it at start, so the player knows the window shows the defaults, not the file.
    if (const char* why = unusedSettingsReason(read, bytes.empty(), sawSection_))
        unusedFileNotice_ = QString::fromStdString(unusedSettingsLine(path, why));
}

void ToolSettings::setDefaults()
{
    width_ = 640;
    height_ = 480;
    bpp_ = 32;
    fps_ = 60;
    hz_ = 60;
    gamma_ = 5;
    viseur_ = 10;
    std::fill(std::begin(armes_), std::end(armes_), 3);
    mouse_ = 120;
    tailleViseur_ = 0;
    volumeSound_ = 100;
    volumeMusic_ = 100;
    copyHost(serverTchat_, defaultChatHost, std::strlen(defaultChatHost));
    copyHost(serverXml_, defaultAccountHost, std::strlen(defaultAccountHost));
    vsync_ = false;
    fullscreen_ = false;
    debug_ = false;
    musicOn_ = true;
    zoom_ = false;
    zoomPerm_ = true;
    tenue1_ = 0;
    tenue2_ = 0;
    std::fill(std::begin(keys_), std::end(keys_), 0);
    std::copy(std::begin(defaultKeys), std::end(defaultKeys), keys_);
}

void ToolSettings::readText(const char* data, std::size_t size)
{
    displayCounter_ = viseurCounter_ = soundCounter_ = tenuesCounter_ = keysSlot_ = armesSlot_ = 0;
    sawSection_ = false;
    int section = None;
    std::size_t pos = 0;
    char token[pieceLimit + 1];
    while (pos < size) {
        // One piece: up to and including a line feed, at most pieceLimit bytes.
        std::size_t end = pos;
        while (end < size && end - pos < pieceLimit) {
            if (data[end++] == '\n')
                break;
        }
        // A NUL ends the text a C string reader would see in this piece.
        const char* piece = data + pos;
        std::size_t len = end - pos;
        if (const void* nul = std::memchr(piece, '\0', len))
            len = static_cast<const char*>(nul) - piece;
        pos = end;
        if (len >= 2 && piece[0] == '/' && piece[1] == '/')
            continue;
        std::size_t i = 0;
        while (i < len) {
            while (i < len && isSeparator(piece[i]))
                ++i;
            std::size_t start = i;
            while (i < len && !isSeparator(piece[i]))
                ++i;
            if (i == start)
                continue;
            std::memcpy(token, piece + start, i - start);
            token[i - start] = '\0';
            int tag = None;
            for (int t = 0; t < static_cast<int>(std::size(sectionTags)); ++t)
                if (std::strcmp(token, sectionTags[t]) == 0)
                    tag = t;
            if (tag != None) {
                section = tag;
                sawSection_ = true;
            } else
                handleValue(section, token);
        }
    }
    // The game brings a size it cannot draw back to its default the same way, so both show the same window.
    if (!platform::usableWindowSize(width_, height_)) {
        width_ = platform::kDefaultWindowWidth;
        height_ = platform::kDefaultWindowHeight;
    }
}

void ToolSettings::handleValue(int section, const char* token)
{
    switch (section) {
    case Display:
        switch (displayCounter_) {
        case 0: width_ = toInt(token); break;
        case 1: height_ = toInt(token); break;
        case 2: bpp_ = toInt(token); break;
        case 3: fps_ = toInt(token); break;
        case 4: hz_ = toInt(token); break;
        case 5: vsync_ = toBool(token); break;
        case 6: fullscreen_ = toBool(token); break;
        default: break;
        }
        if (displayCounter_ < INT_MAX)
            ++displayCounter_;
        break;
    case Debug:
        debug_ = toBool(token);
        break;
    case Gamma:
        gamma_ = std::clamp(toInt(token), 0, 8);
        break;
    case Keys:
        // Values past the last slot have nowhere to go and are dropped.
        if (keysSlot_ < keySlots)
            keys_[keysSlot_++] = toInt(token);
        break;
    case ServerXml:
        copyHost(serverXml_, token, std::strlen(token));
        break;
    case ServerTchat:
        copyHost(serverTchat_, token, std::strlen(token));
        break;
    case Mouse:
        mouse_ = toInt(token);
        break;
    case MusicOn:
        musicOn_ = !(std::strcmp(token, "false") == 0 || std::strcmp(token, "FALSE") == 0);
        break;
    case Viseur:
        switch (viseurCounter_) {
        case 0: viseur_ = toInt(token); break;
        case 1: tailleViseur_ = toInt(token); break;
        case 2: zoom_ = toBool(token); break;
        case 3: zoomPerm_ = toBool(token); break;
        default: break;
        }
        if (viseurCounter_ < INT_MAX)
            ++viseurCounter_;
        break;
    case Armes:
        if (armesSlot_ < kWeaponCategoryCount)
            armes_[armesSlot_++] = toInt(token);
        break;
    case Sound:
        if (soundCounter_ == 0)
            volumeSound_ = toInt(token);
        else if (soundCounter_ == 1)
            volumeMusic_ = toInt(token);
        if (soundCounter_ < INT_MAX)
            ++soundCounter_;
        break;
    case Tenues:
        if (tenuesCounter_ == 0)
            tenue1_ = toInt(token);
        else if (tenuesCounter_ == 1)
            tenue2_ = toInt(token);
        if (tenuesCounter_ < INT_MAX)
            ++tenuesCounter_;
        break;
    default:
        break; // values before the first tag belong to no section
    }
}

QByteArray ToolSettings::toText() const
{
    QByteArray out;
    out += "[debug]\n";
    out += boolText(debug_);
    out += "\n[gamma]\n" + QByteArray::number(gamma_);
    out += "\n[display]\n" + QByteArray::number(width_) + ',' + QByteArray::number(height_) + ',' +
           QByteArray::number(bpp_) + ',' + QByteArray::number(fps_) + ',' + QByteArray::number(hz_) + ',' +
           boolText(vsync_) + ',' + boolText(fullscreen_);
    out += "\n[keys]\n";
    for (int i = 0; i < actionCount; ++i) {
        if (i)
            out += ',';
        out += QByteArray::number(keys_[i]);
    }
    out += "\n[server_xml]\n";
    out += serverXml_;
    out += "\n[server_tchat]\n";
    out += serverTchat_;
    out += "\n[mouse]\n" + QByteArray::number(mouse_);
    out += "\n[music_on]\n";
    out += boolText(musicOn_);
    out += "\n[viseur]\n" + QByteArray::number(viseur_) + ',' + QByteArray::number(tailleViseur_) + ',' +
           boolText(zoom_) + ',' + boolText(zoomPerm_);
    out += "\n[armes]\n";
    for (int i = 0; i < kWeaponCategoryCount; ++i) {
        if (i)
            out += ',';
        out += QByteArray::number(armes_[i]);
    }
    out += "\n[sound]\n" + QByteArray::number(volumeSound_) + ',' + QByteArray::number(volumeMusic_);
    out += "\n[tenues]\n" + QByteArray::number(tenue1_) + ',' + QByteArray::number(tenue2_) + '\n';
    return out;
}

SaveResult ToolSettings::save() const
{
    return saveTo(QStringLiteral("data/config.ini"));
}

SaveResult ToolSettings::saveTo(const QString& path) const
{
    // The game's writer follows the same rule: a read-only file is refused, the file's mode is kept, a link
    // is replaced and never written through.
    const QByteArray text = toText();
    if (replaceFileContents(path.toLocal8Bit().toStdString(), std::string_view(text.constData(), text.size()), 0666))
        return {};
    return {false, QString::fromLocal8Bit(replaceFailureText(errno).c_str())};
}

int ToolSettings::resolutionIndex(const QList<QPair<int, int>>& resolutions) const
{
    for (int i = 0; i < resolutions.size(); ++i)
        if (resolutions[i].first == width_ && resolutions[i].second == height_)
            return i;
    return -1;
}

QVector<int> ToolSettings::keyVector() const
{
    return QVector<int>(keys_, keys_ + actionCount);
}

void ToolSettings::setKeys(const QVector<int>& codes)
{
    const int n = std::min(static_cast<int>(codes.size()), static_cast<int>(keySlots));
    for (int i = 0; i < n; ++i)
        keys_[i] = codes[i];
}

int ToolSettings::arme(int category) const
{
    return category >= 0 && category < kWeaponCategoryCount ? armes_[category] : 0;
}

void ToolSettings::setArme(int category, int value)
{
    if (category >= 0 && category < kWeaponCategoryCount)
        armes_[category] = std::min(value, 3);
}

void ToolSettings::setTailleViseur(int v)
{
    tailleViseur_ = std::clamp(v, 0, 2);
}

void ToolSettings::setVolumeSound(int v)
{
    volumeSound_ = std::clamp(v, 0, 100);
}

void ToolSettings::setVolumeMusic(int v)
{
    volumeMusic_ = std::clamp(v, 0, 100);
}

void ToolSettings::setServerTchat(const QString& host)
{
    const QByteArray bytes = host.toLatin1();
    copyHost(serverTchat_, bytes.constData(), std::strlen(bytes.constData()));
}

void ToolSettings::setServerXml(const QString& host)
{
    const QByteArray bytes = host.toLatin1();
    copyHost(serverXml_, bytes.constData(), std::strlen(bytes.constData()));
}

void ToolSettings::setTenue1(int v)
{
    tenue1_ = std::clamp(v, 0, 6);
}

void ToolSettings::setTenue2(int v)
{
    tenue2_ = std::clamp(v, 0, 6);
}

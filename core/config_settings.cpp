// Reader and writer of data/config.ini: tag lines select a section, values land by their position.
#include "core/config_settings.h"

#include "core/settings_notice.h"
#include "platform/core/whole_file.h"
#include "platform/core/replace_file.h"
#include "platform/core/screen_size.h"
#include "platform/core/text_number.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

// Initialised at compile time through the constexpr default constructor, so it holds the defaults
// before any code runs, including code that reads it before main has loaded the file.
constinit ConfigSettings g_settings;

namespace {

// Runs at compile time: it builds a default record and compares its first kKeyBindingCount key
// slots with kDefaultKeys. The static_assert below stops the build when the two tables differ.
constexpr bool sameKeys()
{
    ConfigSettings s;
    for (int i = 0; i < kKeyBindingCount; ++i)
        if (s.keys[i] != kDefaultKeys[i])
            return false;
    return true;
}
static_assert(sameKeys(), "the record's key defaults and kDefaultKeys must agree");

enum class Section { none, debug, gamma, display, keys, serverXml, serverTchat, mouse, musicOn, viseur, armes, sound, tenues };

struct Tag {
    std::string_view text;
    Section section;
};

// A token is a tag only when it matches one of these texts exactly and in this case, so
// "[Display]" is read as a value. A tag is recognised anywhere on a line, not only at its start.
constexpr Tag kTags[] = {
    {"[debug]", Section::debug},         {"[gamma]", Section::gamma},   {"[display]", Section::display},
    {"[keys]", Section::keys},           {"[server_xml]", Section::serverXml},
    {"[server_tchat]", Section::serverTchat}, {"[mouse]", Section::mouse},
    {"[music_on]", Section::musicOn},    {"[viseur]", Section::viseur}, {"[armes]", Section::armes},
    {"[sound]", Section::sound},         {"[tenues]", Section::tenues},
};

// Tabs are not delimiters, so a tab stays inside the token it touches.
bool isDelimiter(char c) { return c == ' ' || c == ',' || c == '=' || c == '\n' || c == '\r'; }

// Only the exact words "true" and "TRUE" give true. "True", "1" or "yes" all read as false.
bool toBool(std::string_view t) { return t == "true" || t == "TRUE"; }

// Zero-fills the whole array and copies at most kHostSize - 1 bytes, so the name always ends in a
// NUL. A 150-byte token keeps its first 99 bytes. Each token in the section overwrites the
// previous one, so the last token wins.
void copyHost(char (&dst)[ConfigSettings::kHostSize], std::string_view t)
{
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, t.data(), std::min(t.size(), sizeof dst - 1));
}

// Applies the tokens in order. The position counters run over the whole file, so a section that
// occurs twice continues where the first one stopped.
class TokenSink {
public:
    explicit TokenSink(ConfigSettings& s) : s_(s) {}

    void token(std::string_view t)
    {
        for (const Tag& tag : kTags)
            if (t == tag.text) {
                section_ = tag.section;
                sawTag_ = true;
                return;
            }
        switch (section_) {
        case Section::none:
            break;
        case Section::display:
            // The counter advances on every token. Past the seventh token, the default case pins
            // it at 7, so extra values are dropped and the counter cannot overflow on a long file.
            switch (display_++) {
            case 0: s_.width = atoiSaturated(t); break;
            case 1: s_.height = atoiSaturated(t); break;
            case 2: s_.colourDepth = atoiSaturated(t); break;
            case 3: s_.fpsLimit = atoiSaturated(t); break;
            case 4: s_.refreshRate = atoiSaturated(t); break;
            case 5: s_.vsync = toBool(t); break;
            case 6: s_.fullscreen = toBool(t); break;
            default: display_ = 7; break;
            }
            break;
        case Section::debug:
            s_.debug = toBool(t);
            break;
        case Section::keys:
            // The limit is the size of ConfigSettings::keys. The count runs over every [keys]
            // section in the file, so at most 100 key values are taken in all.
            if (keys_ < 100)
                s_.keys[keys_++] = atoiSaturated(t);
            break;
        case Section::gamma:
            // Gamma is clamped here as it is read, and clampToValidRanges clamps it again.
            s_.gamma = std::clamp(atoiSaturated(t), 0, ConfigSettings::kGammaMax);
            break;
        case Section::serverXml:
            copyHost(s_.accountServer, t);
            break;
        case Section::serverTchat:
            copyHost(s_.chatServer, t);
            break;
        case Section::mouse:
            s_.mouse = atoiSaturated(t);
            break;
        case Section::musicOn:
            // This is the reverse of toBool: only "false" or "FALSE" turns the music off, and any
            // other token leaves it on.
            s_.musicOn = !(t == "false" || t == "FALSE");
            break;
        case Section::viseur:
            switch (viseur_++) {
            case 0: s_.crosshair = atoiSaturated(t); break;
            case 1: s_.crosshairSize = atoiSaturated(t); break;
            case 2: s_.progressiveZoom = toBool(t); break;
            case 3: s_.permanentZoom = toBool(t); break;
            default: viseur_ = 4; break;
            }
            break;
        case Section::armes:
            if (armes_ < kWeaponCategoryCount)
                s_.weaponChoice[armes_++] = atoiSaturated(t);
            break;
        case Section::sound:
            if (sound_ == 0)
                s_.soundVolume = atoiSaturated(t);
            else if (sound_ == 1)
                s_.musicVolume = atoiSaturated(t);
            // Saturates at 2, so a third or later [sound] value is ignored.
            sound_ = std::min(sound_ + 1, 2);
            break;
        case Section::tenues:
            if (tenues_ < 2)
                s_.outfit[tenues_++] = atoiSaturated(t);
            break;
        }
    }

    bool sawTag() const { return sawTag_; }

private:
    ConfigSettings& s_;
    bool sawTag_ = false;
    Section section_ = Section::none;
    // Each parse builds a new sink, so these counters start at 0 for every file read.
    int display_ = 0, keys_ = 0, viseur_ = 0, armes_ = 0, sound_ = 0, tenues_ = 0;
};

// One line: skipped when it starts with "//"; a NUL ends its text, as it ended a C string.
void parseLine(std::string_view line, TokenSink& sink)
{
    // Only a "//" in the first two characters marks a comment. An indented "//" is split into
    // tokens like any other text.
    if (line.size() >= 2 && line[0] == '/' && line[1] == '/')
        return;
    // Only the rest of this line is lost; the lines after it are still read.
    if (std::size_t nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isDelimiter(line[i]))
            ++i;
        std::size_t start = i;
        while (i < line.size() && !isDelimiter(line[i]))
            ++i;
        if (i > start)
            sink.token(line.substr(start, i - start));
    }
}

const char* boolText(bool b) { return b ? "true" : "false"; }

} // namespace

ConfigSettings::ConfigSettings(const std::string& path) { load(path); }

// A null pointer with a nonzero size is read as empty text: the record keeps its defaults and the
// call returns false.
bool ConfigSettings::parse(const uint8_t* data, std::size_t size, std::string* correction)
{
    *this = ConfigSettings();
    if (!data)
        size = 0;
    // Whole lines, however long: cutting a line into pieces would cut a token in two.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TokenSink sink(*this);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines are split on '\n' alone. A trailing '\r' is then dropped because it counts as a
        // delimiter. A last line without '\n' ends at the size of the text.
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        parseLine(text.substr(pos, end - pos), sink);
        pos = end + 1;
    }
    // The clamping and the correction note apply even when no tag was seen.
    std::string note = clampToValidRanges();
    if (correction)
        *correction = std::move(note);
    return sink.sawTag();
}

bool ConfigSettings::load(const std::string& path, std::string* correction, std::string* unreadable)
{
    *this = ConfigSettings();
    if (correction)
        correction->clear();
    if (unreadable)
        unreadable->clear();
    std::vector<uint8_t> bytes;
    const FileReadError read = readWholeFile(path, kMaxFileSize, bytes);
    // The && means the file is parsed only when it was read whole.
    const bool sawSection = read == FileReadError::Ok && parse(bytes.data(), bytes.size(), correction);
    if (sawSection)
        return true;
    // The reason is worked out from the read status, whether any bytes came back, and the tag
    // result. A null reason leaves *unreadable empty.
    const char* why = unusedSettingsReason(read, bytes.empty(), sawSection);
    // Whatever the file held is not taken: the defaults, whole.
    *this = ConfigSettings();
    if (correction)
        correction->clear();
    if (unreadable && why)
        *unreadable = unusedSettingsLine(path, why);
    return false;
}

std::string ConfigSettings::clampToValidRanges()
{
    std::string note;
    // For example, 100000 x 600 gives the note and becomes 640 x 480. A usable size leaves the
    // note empty.
    if (!platform::usableWindowSize(width, height)) {
        // snprintf cuts a longer message at 159 bytes rather than overflowing the buffer.
        char text[160];
        std::snprintf(text, sizeof text, "[display] %d x %d : taille de fenêtre inutilisable (de %d x %d à %d x %d), %d x %d utilisée",
                      width, height, platform::kMinWindowWidth, platform::kMinWindowHeight, platform::kMaxWindowWidth,
                      platform::kMaxWindowHeight, platform::kDefaultWindowWidth, platform::kDefaultWindowHeight);
        note = text;
        width = platform::kDefaultWindowWidth;
        height = platform::kDefaultWindowHeight;
    }
    // All 100 slots are clamped, including the ones past kKeyBindingCount that are never written
    // back.
    for (int32_t& k : keys)
        k = std::clamp(k, 0, kKeyCodeMax);
    for (int32_t& o : outfit)
        o = std::clamp(o, 0, kOutfitMax);
    for (int32_t& w : weaponChoice)
        w = std::clamp(w, 0, kWeaponChoiceMax);
    crosshair = std::clamp(crosshair, kCrosshairMin, kCrosshairMax);
    crosshairSize = std::clamp(crosshairSize, 0, kCrosshairSizeMax);
    gamma = std::clamp(gamma, 0, kGammaMax);
    // Forces the terminator for callers that filled the host arrays directly, not through the
    // reader.
    chatServer[kHostSize - 1] = '\0';
    accountServer[kHostSize - 1] = '\0';
    return note;
}

std::string ConfigSettings::toText() const
{
    std::string out;
    char line[256];
    auto add = [&](const char* tag, const std::string& value) {
        out += tag;
        out += '\n';
        out += value;
        out += '\n';
    };
    // strnlen stops at kHostSize, so even an array with no NUL gives at most 100 bytes.
    auto hostText = [](const char (&h)[kHostSize]) { return std::string(h, strnlen(h, kHostSize)); };
    add("[debug]", boolText(debug));
    add("[gamma]", std::to_string(gamma));
    // The values go out in the order the reader assigns them, so reading this text back restores
    // the same record.
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%s,%s", width, height, colourDepth, fpsLimit,
                  refreshRate, boolText(vsync), boolText(fullscreen));
    add("[display]", line);
    std::string keyLine;
    // Only the first 35 slots are written, so after a save and reload the slots past them hold
    // their default of 0.
    for (int i = 0; i < kKeyBindingCount; ++i)
        keyLine += (i ? "," : "") + std::to_string(keys[i]);
    add("[keys]", keyLine);
    add("[server_xml]", hostText(accountServer));
    add("[server_tchat]", hostText(chatServer));
    add("[mouse]", std::to_string(mouse));
    add("[music_on]", boolText(musicOn));
    std::snprintf(line, sizeof line, "%d,%d,%s,%s", crosshair, crosshairSize, boolText(progressiveZoom),
                  boolText(permanentZoom));
    add("[viseur]", line);
    std::string weapons;
    for (int i = 0; i < kWeaponCategoryCount; ++i)
        weapons += (i ? "," : "") + std::to_string(weaponChoice[i]);
    add("[armes]", weapons);
    std::snprintf(line, sizeof line, "%d,%d", soundVolume, musicVolume);
    add("[sound]", line);
    std::snprintf(line, sizeof line, "%d,%d", outfit[0], outfit[1]);
    add("[tenues]", line);
    return out;
}

bool ConfigSettings::save() const { return saveTo("data/config.ini"); }

bool ConfigSettings::saveTo(const std::string& path) const
{
    // The whole text is built before the write begins. 0666 is the mode passed to
    // replaceFileContents.
    return replaceFileContents(path, toText(), 0666);
}

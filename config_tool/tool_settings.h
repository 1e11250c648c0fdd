// The settings tool's own record of data/config.ini, with its reader and writer.
#pragma once

#include "core/weapon_list.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>

// Where a save went wrong, so the window can tell the user why the file was left as it was.
struct SaveResult {
    bool ok = true;
    QString error; // empty when ok
};

class ToolSettings {
public:
    static constexpr int keySlots = 100;       // [keys] values beyond this are ignored
    static constexpr int actionCount = 35;     // slots written back and shown as key buttons
    static constexpr int hostCapacity = 100;   // host bytes including the terminator
    static const char* const defaultAccountHost;
    static const char* const defaultChatHost;
    static const int defaultKeys[actionCount];

    // Defaults, then the file at path read over them; a missing or unreadable file leaves the defaults.
    explicit ToolSettings(const char* path);
    // Defaults only.
    ToolSettings();

    // Reads config.ini text over the current values: the file reader's entry point, also fed by the fuzzer.
    // A window size the game cannot draw becomes 640 x 480, as in the game.
    void readText(const char* data, std::size_t size);

    // The line naming the file when it exists but gave no settings (not a readable file, too large, empty,
    // no section), in the game's words; empty when it was read or is missing.
    const QString& unusedFileNotice() const { return unusedFileNotice_; }

    // The exact bytes a save writes.
    QByteArray toText() const;
    // Writes data/config.ini (relative to the working directory) through a temporary file and a rename, so
    // a failed save leaves the previous file as it was; the same rule as the game's writer (read-only file
    // refused, mode kept, a link replaced and never written through).
    SaveResult save() const;
    // The same, to another path (tests).
    SaveResult saveTo(const QString& path) const;

    // Where the record's window size is in the list, -1 when it is not there.
    int resolutionIndex(const QList<QPair<int, int>>& resolutions) const;
    QVector<int> keyVector() const;
    void setKeys(const QVector<int>& codes);
    int keySlot(int slot) const { return slot >= 0 && slot < keySlots ? keys_[slot] : 0; }

    int width() const { return width_; }
    int height() const { return height_; }
    int bpp() const { return bpp_; }
    int fps() const { return fps_; }
    int hz() const { return hz_; }
    int gamma() const { return gamma_; }
    int viseur() const { return viseur_; }
    int arme(int category) const;
    int mouse() const { return mouse_; }
    int tailleViseur() const { return tailleViseur_; }
    int volumeSound() const { return volumeSound_; }
    int volumeMusic() const { return volumeMusic_; }
    QString serverTchat() const { return QString::fromLatin1(serverTchat_); }
    QString serverXml() const { return QString::fromLatin1(serverXml_); }
    bool vsync() const { return vsync_; }
    bool fullscreen() const { return fullscreen_; }
    bool debug() const { return debug_; }
    bool musicOn() const { return musicOn_; }
    bool zoom() const { return zoom_; }
    bool zoomPerm() const { return zoomPerm_; }
    int tenue1() const { return tenue1_; }
    int tenue2() const { return tenue2_; }

    void setWidth(int v) { width_ = v; }
    void setHeight(int v) { height_ = v; }
    void setBpp(int v) { bpp_ = v; }
    void setFps(int v) { fps_ = v; }
    void setHz(int v) { hz_ = v; }
    void setGamma(int v) { gamma_ = v; }
    void setViseur(int v) { viseur_ = v; }
    void setArme(int category, int value);
    void setMouse(int v) { mouse_ = v; }
    void setTailleViseur(int v);
    void setVolumeSound(int v);
    void setVolumeMusic(int v);
    void setServerTchat(const QString& host);
    void setServerXml(const QString& host);
    void setVsync(bool v) { vsync_ = v; }
    void setFullscreen(bool v) { fullscreen_ = v; }
    void setDebug(bool v) { debug_ = v; }
    void setZoom(bool v) { zoom_ = v; }
    void setZoomPerm(bool v) { zoomPerm_ = v; }
    void setTenue1(int v);
    void setTenue2(int v);

private:
    void setDefaults();
    void handleValue(int section, const char* token);

    int width_, height_, bpp_, fps_, hz_, gamma_, viseur_;
    int armes_[kWeaponCategoryCount];
    int mouse_, tailleViseur_, volumeSound_, volumeMusic_;
    char serverTchat_[hostCapacity];
    char serverXml_[hostCapacity];
    bool vsync_, fullscreen_, debug_, musicOn_, zoom_, zoomPerm_;
    int tenue1_, tenue2_;
    int keys_[keySlots];
    bool sawSection_ = false;
    QString unusedFileNotice_;

    // Running positions inside the sections that hold several values; never reset, so a repeated section
    // carries on where the first one stopped.
    int displayCounter_ = 0, viseurCounter_ = 0, soundCounter_ = 0, tenuesCounter_ = 0;
    int keysSlot_ = 0, armesSlot_ = 0;
};

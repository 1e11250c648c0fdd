// The helpers the menu screens share: widget access by name, the message and waiting lines, and the map
// screens' common steps.
#include "ui/menu/menu_screen.h"

#include "combat/aplayer.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "online/download_list.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/input_box.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/text_label.h"
#include "ui/ui_context.h"
#include "world/world.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Outside constant evaluation an overfull list ends the program here, before WidgetList writes
// past its last slot.
void menuWidgetListOverflow() { std::abort(); }

bool menuClicked(const Engine& e, size_t button)
{
    const bouton* b = e.buttonAt(button);
    return b && b->clicked;
}

void setMenuLabel(Engine& e, size_t label, const char* text)
{
    // An index past the label table or an empty slot is ignored, and a null text sets an empty
    // label.
    if (label < e.labels.size() && e.labels[label])
        e.labels[label]->setText(text ? text : "");
}

void menuMessage(Engine& e, const char* text)
{
    // Without a message panel the line is dropped.
    if (e.messagePanel)
        e.messagePanel->add(text, 2);
}

void drawWaitingText(Engine& e, const MenuFrame& f, const char* text)
{
    // The window is cut in quarters: at 800x600, qW is 200 and qH is 150, so the text starts at x
    // 204 and y 432, in font 0.
    const float qW = float(f.width) / 4.f, qH = float(f.height) / 4.f;
    uiRenderer().text(e.fonts[0].get(), int(qW + 4.f), int(3.f * qH - 18.f), text, Rgba{});
}

void restartMenuTicker(Engine& e)
{
    if (e.newsTicker)
        e.newsTicker->restart();
}

void emptyPasswordBoxes(Engine& e)
{
    // Only these two boxes are emptied; a box that inputBoxAt does not find is skipped.
    for (size_t n : {menuwidget::kHostPasswordBox, menuwidget::kJoinPasswordBox})
        if (input_box* b = e.inputBoxAt(n))
            b->setText("");
}

MenuState gameListsState(const Engine& e) { return e.lanMode ? MenuState::LanMenu : MenuState::FetchServerList; }

int32_t initializeMenuPeer(Engine& e)
{
    const int32_t r = e.initializeSession();
    // AlreadyInitialized is folded into Ok so callers test one success value; every other code
    // passes through unchanged.
    return r == session::result::AlreadyInitialized ? session::result::Ok : r;
}

void showMapPicture(Engine& e, const std::string& map, bool unknownWhenMissing, bool resetHover)
{
    bouton* thumb = e.buttonAt(menuwidget::kMapThumbnail);
    if (!thumb)
        return;
    const std::string picture = map + ".bmp";
    // Called every frame for the same map, this returns here and leaves the thumbnail and its
    // hover timer as they are.
    if (thumb->imageName == picture)
        return;
    if (e.hasLocalMapImage(map.c_str())) {
        thumb->setThumbnail(picture);
        // The hover timer is reset only when a new picture is actually set.
        if (resetHover)
            thumb->hoverTimer = 0.f;
    } else if (unknownWhenMissing) {
        thumb->setThumbnail("");
    }
}

const DownloadEntry* selectedMapEntry(const Engine& e)
{
    // The index is checked against kCapacity as well as the list's count, since a count larger
    // than the array would otherwise let an index past it through.
    if (!e.mapList || e.selectedMap < 0 || e.selectedMap >= e.mapList->count || e.selectedMap >= DownloadList::kCapacity)
        return nullptr;
    return &e.mapList->entries[e.selectedMap];
}

bool downloaderIdle(const Engine& e) { return e.downloadState == DownloadState::Idle; }

void startMapPackageDownload(Engine& e) { e.startMapDownload(e.mapName, e.downloadHost); }

bool loadMenuWorld(Engine& e)
{
    try {
        // Only basic_exception and bad_alloc become false with a line on stderr; any other
        // exception leaves this function.
        e.loadMap(e.mapName);
    } catch (const basic_exception& ex) {
        std::fprintf(stderr, "map %s not loaded: %s\n", e.mapName, ex.what());
        return false;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "map %s not loaded: out of memory\n", e.mapName);
        return false;
    }
    // Lightmaps are rebuilt only after a successful load.
    world::rebuildLightmaps(e.config.gamma);
    return true;
}

int32_t localPlayerDeaths(Engine& e)
{
    int32_t deaths = 0;
    // A negative localPlayer means none, and a slot that players->at returns null for also gives
    // 0.
    if (e.players && e.localPlayer >= 0)
        if (const Aplayer* p = e.players->at(size_t(e.localPlayer)))
            deaths = p->deaths;
    return deaths;
}

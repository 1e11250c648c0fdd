// The host's game creation: the map list fetched (CreateGameLoad), the settings screen with its map list,
// player count, mode, damage and options (CreateGame), and the launch of the chosen map (LaunchGame).
#include "ui/menu/menu_screen.h"

#include "core/engine.h"
#include "online/download_list.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/map_box.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <cstdio>
#include <string>

using namespace menuwidget;

namespace {

// The player count goes 0 (no limit), 2, 4 ... 10.
constexpr int32_t kPlayerCountStep = 2;
// With step 2 the count runs 0, 2, ... 10: "more" does nothing at 10 and "fewer" does nothing at
// 0.
constexpr int32_t kMostPlayers = 10;

// Runs every frame while in CreateGameLoad. It leaves that state only when the list is ready, or
// when a profile, map list or web client is missing.
void createGameLoad(Engine& e, const MenuFrame& f)
{
    if (e.profile && e.mapList && e.web) {
        // On a LAN the client is forced offline so get_map reads local files. Afterwards it is set
        // back to config.debug, not to the value it had before.
        if (e.lanMode || e.web->offline.load()) {
            // On a LAN, or offline, the list is made of the local map files: nothing to wait for.
            if (e.lanMode)
                e.web->setOffline(true);
            e.web->get_map(*e.mapList, *e.profile);
            if (e.lanMode)
                e.web->setOffline(e.config.debug);
        } else if (MenuRequest* r = menuRequest(e, MenuRequestKind::MapList)) {
            if (!menuRequestDone(*r)) {
                drawWaitingText(e, f, "LOADING MAP ...");
                return;
            }
            *e.mapList = *r->maps;
            endMenuRequest(e);
        }
        // The selection restarts at the first map. If there is none, the map box is not rebuilt
        // and no picture is shown, but the screen still moves on.
        e.selectedMap = 0;
        const DownloadEntry* first = selectedMapEntry(e);
        if (first) {
            if (auto* box = dynamic_cast<MapBox*>(e.buttonAt(kMapList)))
                box->setMapList(e.mapList.get());
            if (e.newsTicker && !e.config.debug) {
                // snprintf cuts the banner at 600 bytes, so long map or mapper names are truncated
                // rather than overflowing.
                char welcome[600];
                std::snprintf(welcome, sizeof welcome,
                              "-------------------------------------------------------------------------------------"
                              "------- MERCI AU MAPPEUR %s POUR SA MAP %s "
                              "----------------------------------------------",
                              fieldText(first->comment).c_str(), fieldText(first->name).c_str());
                e.newsTicker->welcomeText = welcome;
                e.newsTicker->scroll = 0.f;
            }
            showMapPicture(e, fieldText(first->name), false, true);
        }
    }
    e.setState(MenuState::CreateGame);
    // The rules box gets the focus on entering the settings screen.
    e.focusedInputBox = int32_t(kRulesBox);
}

// The two framed panels behind the mode and the damage choices.
void drawCreateGamePanels(Engine&, const MenuFrame& f)
{
    const float sx = float(f.width) / 1000.f, sy = float(f.height) / 1000.f;
    Renderer2D& r = uiRenderer();
    PlainShapes plain(r);
    // The two panels span virtual y 200..340 and 341..481, both from x 330 to 750, with y flipped
    // for GL.
    for (const float top : {200.f, 341.f}) {
        const float bottom = top + 140.f;
        const Quad q = rectQuad(330.f * sx, float(f.height) - bottom * sy, 750.f * sx, float(f.height) - top * sy);
        r.quad(nullptr, q, rgbaOf(0.5f, 0.5f, 0.5f, 0.5f));
        r.lineLoop(q, rgbaOf(0.f, 1.f, 0.f, 1.f));
    }
}

void createGame(Engine& e, const MenuFrame& f)
{
    // The game's option boxes are made hidden; this screen shows them.
    for (size_t n : {kThirdPersonOption, kFallingDamageOption, kAntiLagOption})
        if (auto* o = dynamic_cast<option_bouton*>(e.buttonAt(n)))
            o->shown = true;
    char players[16];
    // A count of 0 means no limit and is shown as "illimite".
    if (e.maxPlayers == 0)
        std::snprintf(players, sizeof players, "illimite");
    else
        std::snprintf(players, sizeof players, "%i", int(e.maxPlayers));
    setMenuLabel(e, kMaxPlayersLabel, players);
    // Enter or the launch button puts "Regles :*" plus the rules text in the heading and moves to
    // LaunchGame. The rest of this function still runs for this frame.
    if (f.enterHeld || menuClicked(e, kLaunchButton)) {
        const std::string rules = "Regles :*" + e.inputBoxText(kRulesBox);
        setMenuLabel(e, kHeadingLabel, rules.c_str());
        e.setState(MenuState::LaunchGame);
    }
    // The chosen map follows the box every frame, and its picture is refreshed from it.
    if (auto* box = dynamic_cast<MapBox*>(e.buttonAt(kMapList)))
        e.selectedMap = box->selectedIndex();
    if (const DownloadEntry* map = selectedMapEntry(e))
        showMapPicture(e, fieldText(map->name), true, true);
    if (menuClicked(e, kCreateGameBackButton)) {
        // Going back also ends the peer session, if one was opened.
        e.setState(gameListsState(e));
        if (e.dpPeer)
            e.dpPeer->terminateSession();
    }
    if (menuClicked(e, kMorePlayersButton) && e.maxPlayers < kMostPlayers)
        e.maxPlayers += kPlayerCountStep;
    // Normal, capture the flag, team, normal again.
    if (menuClicked(e, kNormalModeButton)) {
        e.ctfMode = true;
        e.teamMode = false;
    } else if (menuClicked(e, kCtfModeButton)) {
        e.ctfMode = false;
        e.teamMode = true;
    } else if (menuClicked(e, kTeamModeButton)) {
        e.ctfMode = false;
        e.teamMode = false;
    }
    // The game is private exactly when a password is typed; this is recomputed every frame.
    e.privateGame = !e.inputBoxText(kHostPasswordBox).empty();
    // The damage mode cycles the same way: the button shown at 0 sets 1, the one shown at 1 sets
    // 2, and the one shown at 2 sets 0.
    if (menuClicked(e, kNormalDamageButton))
        e.damageMode = 1;
    else if (menuClicked(e, kFriendlyFireButton))
        e.damageMode = 2;
    else if (menuClicked(e, kSelfFireButton))
        e.damageMode = 0;
    if (menuClicked(e, kFewerPlayersButton) && e.maxPlayers > 0)
        e.maxPlayers -= kPlayerCountStep;
}

void launchGame(Engine& e, const MenuFrame& f)
{
    drawWaitingText(e, f, "LOADING MAP ...");
    const DownloadEntry* map = selectedMapEntry(e);
    // With no map selected, the map name becomes empty.
    std::snprintf(e.mapName, sizeof e.mapName, "%s", map ? fieldText(map->name).c_str() : "");
    // On a LAN the download host is the configured account server; online it is the map entry's
    // own host, or empty with no map.
    const std::string host = e.lanMode ? fieldText(e.config.accountServer) : map ? fieldText(map->host) : std::string();
    // A host too long for the field is no host: its download is refused rather than sent to a cut name.
    std::snprintf(e.downloadHost, sizeof e.downloadHost, "%s", host.size() < sizeof e.downloadHost ? host.c_str() : "");
    // LaunchGame lasts a single frame: it fills the names and hands over to MapCheck.
    e.setState(MenuState::MapCheck);
}

// Each mode and damage button shows while its mode is the one chosen; a click moves to the next.
bool whileNormalMode(const ButtonConditions& c) { return !c.ctfMode && !c.teamMode; }
bool whileCtfMode(const ButtonConditions& c) { return c.ctfMode; }
bool whileTeamMode(const ButtonConditions& c) { return c.teamMode; }
bool whileNormalDamage(const ButtonConditions& c) { return c.damageMode == 0; }
bool whileFriendlyFire(const ButtonConditions& c) { return c.damageMode == 1; }
bool whileSelfFire(const ButtonConditions& c) { return c.damageMode == 2; }

} // namespace

namespace menuscreen {

// The loading screen lists no buttons; createGameLoad draws only its waiting text while the list
// is fetched.
extern constexpr MenuScreen kCreateGameLoad = MenuScreen(MenuState::CreateGameLoad, MenuChain::Second, createGameLoad);

// The conditional pairs show exactly one mode button and one damage button at a time, the one
// matching the current state.
extern constexpr MenuScreen kCreateGame = MenuScreen(MenuState::CreateGame, MenuChain::Second, createGame)
    .showing({kMorePlayersButton, kFewerPlayersButton, kLaunchButton, kCreateGameBackButton, kMapList,
              kMapThumbnail, kThirdPersonOption, kFallingDamageOption, kAntiLagOption,
              {kCtfModeButton, whileCtfMode}, {kTeamModeButton, whileTeamMode}, {kNormalModeButton, whileNormalMode},
              {kNormalDamageButton, whileNormalDamage}, {kFriendlyFireButton, whileFriendlyFire},
              {kSelfFireButton, whileSelfFire}})
    .withLabels({kTitleLabel, kMaxPlayersCaption, kGameModeCaption, kGameModeLabel, kDamageModeCaption, kMapRulesLabel,
                 kMaxPlayersLabel})
    .withBoxes({kHostPasswordBox, kRulesBox})
    .withBackdrop(drawCreateGamePanels)
    .withWeaponOptions();

extern constexpr MenuScreen kLaunchGame = MenuScreen(MenuState::LaunchGame, MenuChain::Second, launchGame);

} // namespace menuscreen

// The screens from the start screen to the logged-in main menu: start, login form and check, the login
// with its background request, the music track, the main menu, the disconnection and Connecting.
#include "ui/menu/menu_machine.h"

#include "core/cmp3.h"
#include "core/engine.h"
#include "core/menu_widgets.h"
#include "core/text_renderer.h"
#include "online/account_replies.h"
#include "online/chat_client.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "ui/hud.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <atomic>
#include <cstdio>
#include <string>

using namespace menuwidget;

namespace {

// What a screen shows while the account service has not answered yet.
constexpr const char* kAskingServiceText = "Connecting";
// The port of the chat connection; its host is config.chatServer.
constexpr uint16_t kChatPort = 2001;
// A chat server that does not answer holds the menu this long at most.
constexpr int kChatConnectTimeoutMs = 5000;

void restartTicker(Engine& e)
{
    if (e.newsTicker)
        e.newsTicker->restart();
}

// The outcome of the one login request of this run, applied every time Login is entered.
void applyLoginResult(Engine& e)
{
    // Only login calls this, after it has checked that the profile exists.
    PlayerProfile& p = *e.profile;
    // Written by the login request thread through the pointer startInfoJoueur received, and read
    // here only after that thread's state reads 2, or set directly when there is no web client.
    const int32_t result = e.loginResult;
    char line[120];
    // Any value outside the four known results falls to default, which shows its number.
    switch (static_cast<LoginResult>(result)) {
    case LoginResult::Accepted:
        if (e.hud)
            e.hud->setGrade(p.gradeSnapshot().grade);
        menuMessage(e, "Identifiants Corrects");
        e.isOperatorAccount = p.isOperator;
        setMenuLabel(e, kHeadingLabel, p.panelText);
        setMenuLabel(e, kStatsLabel, p.statsText);
        e.setState(MenuState::MusicSelect);
        if (e.newsTicker) {
            e.newsTicker->welcomeText = p.banner;
            e.newsTicker->restart();
        }
        // The connection is tried only with a configured chat server and no socket yet, so
        // entering Login again after an accepted login opens no second one.
        if (e.config.chatServer[0] != '\0' && !e.chatSocket) {
            ChatOptions options;
            options.connectTimeoutMs = kChatConnectTimeoutMs;
            if (connectChatServer(e.chatSocket, e.config.chatServer, kChatPort, options) == 0)
                menuMessage(e, "Connexion au serveur ZephChat ");
            else
                menuMessage(e, "Connexion au serveur ZephChat impossible");
        }
        return;
    // Every result but Accepted sends the player back to Start; only the message differs.
    case LoginResult::Refused:
        e.setState(MenuState::Start);
        menuMessage(e, "Cliquez sur LOGIN pour vous connecter");
        return;
    case LoginResult::Unreachable:
        e.setState(MenuState::Start);
        menuMessage(e, "Echec de la connexion avec le serveur (verifiez l'adresse dans vtconfig)");
        return;
    case LoginResult::NoDocument:
        e.setState(MenuState::Start);
        menuMessage(e, "Erreur de connexion ou de script");
        return;
    default:
        e.setState(MenuState::Start);
        std::snprintf(line, sizeof line, "Erreur inconnue n\xb0%d", int(result)); // CP1252 degree sign
        menuMessage(e, line);
        return;
    }
}

} // namespace

namespace menuscreen {

// Each check below calls setState in turn, so a later one wins: Login or LAN clicked in the same
// frame as Quit replaces Quit.
void start(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kStartQuitButton))
        e.setState(MenuState::Quit);
    else if (f.enterHeld || menuClicked(e, kInternetButton))
        e.setState(MenuState::Loading);
    if (menuClicked(e, kLoginButton)) {
        e.setState(MenuState::LoginForm);
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        setMenuLabel(e, kHeadingLabel, "Vous etes deja inscris*identifiez vous");
    }
    if (menuClicked(e, kLanButton)) {
        e.focusedInputBox = int32_t(kLanPseudoBox);
        setMenuLabel(e, kHeadingLabel, "Jeu reseau TCP IP");
        e.setState(MenuState::LanMenu);
        // With lanMode set, gameListsState later returns LanMenu rather than the internet list.
        e.lanMode = true;
    }
}

void loading(Engine& e, const MenuFrame&)
{
    // Loading is a one-frame step straight on to Login.
    e.setState(MenuState::Login);
    setMenuLabel(e, kFeedbackLabel, "Vantorelle -chargement-");
    restartTicker(e);
}

void login(Engine& e, const MenuFrame& f)
{
    if (!e.profile) {
        e.setState(MenuState::NoProfile);
        restartTicker(e);
        return;
    }
    // Read here as 0 not started, 1 running and 2 finished; without a web client it counts as
    // finished.
    const int32_t threadState = e.web ? e.web->loginThreadState.load(std::memory_order_acquire) : 2;
    // The request thread reads the id and password while it runs: the stored profile is read again only
    // before it starts or after it has finished.
    if (threadState != 1)
        e.profile->load();
    // An id of 0 means no account is stored, so the form opens with the service's base address in
    // its heading.
    if (e.profile->id == 0) {
        e.setState(MenuState::LoginForm);
        e.focusedInputBox = int32_t(kLoginPseudoBox);
        const std::string base = e.web ? e.web->baseUrl() : std::string();
        char heading[400];
        std::snprintf(heading, sizeof heading,
                      "Vous etes deja inscris*Saisissez votre pseudo*et votre mot de passe.*Sinon allez vous inscrire sur*%s",
                      base.c_str());
        setMenuLabel(e, kHeadingLabel, heading);
        return;
    }
    // Without a web client the login is reported as unreachable, which leads back to Start.
    if (!e.web) {
        e.loginResult = static_cast<int32_t>(LoginResult::Unreachable);
        applyLoginResult(e);
        return;
    }
    // The request starts only from state 0, so entering Login again applies the stored result of
    // the one request already made.
    if (threadState == 0)
        e.web->startInfoJoueur(&e.loginResult, e.profile.get(), e.config.chatServer, sizeof e.config.chatServer,
                               e.macText);
    // Read again rather than using threadState, because startInfoJoueur has just changed it.
    if (e.web->loginThreadState.load(std::memory_order_acquire) != 2) {
        drawWaitingText(e, f, kAskingServiceText);
        return;
    }
    applyLoginResult(e);
}

void musicSelect(Engine& e, const MenuFrame& f)
{
    // Any missing part skips the music step and goes straight to the main menu.
    if (!e.profile || !e.music || !e.musicList || !e.web) {
        e.setState(MenuState::MainMenu);
        return;
    }
    DownloadList& list = *e.musicList;
    if (e.web->offline.load()) {
        // Offline the list is the local music files: nothing to wait for.
        e.web->get_mp3(list, *e.profile);
    } else if (MenuRequest* r = menuRequest(e, MenuRequestKind::MusicList)) {
        // The service answers on a request thread; the menu keeps drawing meanwhile.
        if (!menuRequestDone(*r)) {
            drawWaitingText(e, f, kAskingServiceText);
            return;
        }
        list = *r->maps;
        endMenuRequest(e);
    }
    // The count is clamped to 0..kCapacity before any entry is indexed.
    const int count = list.count < 0 ? 0 : list.count > DownloadList::kCapacity ? DownloadList::kCapacity : list.count;
    // The last entry whose id matches the profile's track wins, and 0 otherwise: ids {4, 7, 7}
    // with trackId 7 give track 2.
    e.currentTrack = 0;
    for (int i = 0; i < count; ++i)
        if (list.entries[i].id == e.profile->trackId)
            e.currentTrack = i;
    // An empty catalogue has no track to play or fetch.
    if (count > 0) {
        const DownloadEntry& track = list.entries[e.currentTrack];
        // A local file stops the current music and plays only when music is on; otherwise the
        // track is fetched from its host.
        if (e.hasLocalTrack(track.name)) {
            char line[300];
            std::snprintf(line, sizeof line, "%s %s", track.name, track.comment);
            menuMessage(e, line);
            e.music->stop();
            if (e.config.musicOn)
                e.music->playTrack(track.name);
        } else if (e.startTrackDownload(track.name, track.host, false)) {
            char line[160];
            std::snprintf(line, sizeof line, "Downloading %s", e.profile->trackName);
            setMenuLabel(e, kFeedbackLabel, line);
        }
    }
    e.setState(MenuState::MainMenu);
}

void mainMenu(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kOperatorOnButton))
        e.operatorMode = true;
    if (menuClicked(e, kOperatorOffButton))
        e.operatorMode = false;
    if (menuClicked(e, kDisconnectButton)) {
        e.setState(MenuState::DisconnectConfirm);
        setMenuLabel(e, kHeadingLabel, "Deconnexion ?");
    }
    // Quit takes precedence over Play, and Play needs a validated account.
    if (menuClicked(e, kQuitButton))
        e.setState(MenuState::Quit);
    else if (e.profile && e.profile->validated && (f.enterHeld || menuClicked(e, kPlayButton)))
        e.setState(MenuState::Connecting);
}

void disconnectConfirm(Engine& e, const MenuFrame&)
{
    // Cancelling goes through Loading, so Login runs again.
    if (menuClicked(e, kQuitButton))
        e.setState(MenuState::Loading);
    if (menuClicked(e, kValidateButton)) {
        // Deleting the file and zeroing the id make the next Login open the form.
        if (e.profile) {
            e.profile->deleteFile();
            e.profile->id = 0;
        }
        menuMessage(e, "Deconnecte");
        setMenuLabel(e, kHeadingLabel, "Choisissez*un mode de connection");
        e.setState(MenuState::Start);
    }
}

void connecting(Engine& e, const MenuFrame& f)
{
    // Without a profile the state stays Connecting and nothing happens.
    if (!e.profile)
        return;
    if (e.profile->id == 0) {
        e.setState(MenuState::NoProfile);
    } else {
        // The waiting line shows for this one frame only; FetchServerList draws its own while it
        // waits.
        drawWaitingText(e, f, kAskingServiceText);
        e.setState(MenuState::FetchServerList);
    }
    restartTicker(e);
}

void loginForm(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kStartQuitButton)) {
        e.setState(MenuState::Start);
        setMenuLabel(e, kHeadingLabel, "Choisissez*un mode de connection");
    }
    // Checked after Quit, so Enter or Validate in the same frame wins over it.
    if (f.enterHeld || menuClicked(e, kValidateButton)) {
        e.setState(MenuState::LoginCheck);
        e.focusedInputBox = int32_t(kLoginPseudoBox);
    }
}

void loginCheck(Engine& e, const MenuFrame& f)
{
    if (!e.web || !e.profile)
        return;
    const std::string pseudo = e.inputBoxText(kLoginPseudoBox);
    const std::string password = e.inputBoxText(kLoginPasswordBox);
    // Asked on a request thread: the window keeps drawing while the service answers or stays silent.
    MenuRequest* r = menuAccountRequest(e, pseudo, password);
    if (!r)
        return;
    if (!menuRequestDone(*r)) {
        drawWaitingText(e, f, kAskingServiceText);
        return;
    }
    const int32_t id = r->result;
    endMenuRequest(e);
    // An id of 0 means the service knows no such account.
    if (id == 0) {
        e.setState(MenuState::LoginForm);
        menuMessage(e, "COMPTE JOUEUR INCONNU");
        return;
    }
    // The id and the cut password are saved, and Login then reloads the profile and starts its
    // request.
    e.profile->id = id;
    // The typed text may be longer than the profile keeps: it is cut, never overflowed.
    std::snprintf(e.profile->password, sizeof e.profile->password, "%s", password.c_str());
    e.profile->save();
    e.setState(MenuState::Login);
}

} // namespace menuscreen

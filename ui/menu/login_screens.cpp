// The login: Loading, the login with the stored profile and its background request (run once per process,
// its result applied at every later entry), the pseudo and password form and its check with the account
// service, and the account form no screen reaches.
#include "ui/menu/menu_screen.h"

#include "core/engine.h"
#include "online/account_replies.h"
#include "online/login_request.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/core/replace_file.h"
#include "ui/cchat.h"
#include "ui/hud.h"
#include "ui/menu/menu_requests.h"
#include "ui/news_ticker.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

using namespace menuwidget;

namespace {

// The outcome of the one login request of this run, applied every time Login is entered.
void applyLoginResult(Engine& e)
{
    PlayerProfile& p = *e.profile;
    const int32_t result = e.loginResult;
    char line[120];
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
        // The frame goes on while it connects; the panel says how it ended (Engine::stepChatConnect).
        e.startChatConnect();
        return;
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

void loading(Engine& e, const MenuFrame&)
{
    e.setState(MenuState::Login);
    setMenuLabel(e, kFeedbackLabel, "Vantorelle -chargement-");
    restartMenuTicker(e);
}

void login(Engine& e, const MenuFrame& f)
{
    if (!e.profile) {
        e.setState(MenuState::NoProfile);
        restartMenuTicker(e);
        return;
    }
    const int32_t threadState = e.web ? e.web->loginThreadState.load(std::memory_order_acquire) : 2;
    // Once each time the screen is entered, not in every frame that waits for the request: every thread that
    // sends the id and password has its own copy of them. A file that failed to take the form's account or to
    // go at DECONNEXION holds an account the player has left: the one in memory stays.
    if (e.loginFileReadAt != e.stateEntries) {
        e.loginFileReadAt = e.stateEntries;
        if (!e.profile->fileLeftBehind)
            e.profile->load();
    }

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
    if (!e.web) {
        e.loginResult = static_cast<int32_t>(LoginResult::Unreachable);
        applyLoginResult(e);
        return;
    }
    if (threadState == 0)
        e.loginRequest = e.web->startInfoJoueur(*e.profile, e.config.chatServer, e.macText);
    if (e.web->loginThreadState.load(std::memory_order_acquire) != 2) {
        drawWaitingText(e, f, kAskingServiceText);
        return;
    }
    // Taken over once; later logins of this run find its result and fields already in place.
    if (e.loginRequest) {
        applyLoginRequest(*e.loginRequest, *e.profile, e.config.chatServer, sizeof e.config.chatServer);
        e.loginResult = e.loginRequest->result;
        e.loginRequest.reset();
    }
    applyLoginResult(e);
}

void loginForm(Engine& e, const MenuFrame& f)
{
    if (menuClicked(e, kStartQuitButton)) {
        e.setState(MenuState::Start);
        setMenuLabel(e, kHeadingLabel, "Choisissez*un mode de connection");
    }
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
    if (id == 0) {
        e.setState(MenuState::LoginForm);
        menuMessage(e, "COMPTE JOUEUR INCONNU");
        return;
    }
    e.profile->id = id;
    // The typed text may be longer than the profile keeps: it is cut, never overflowed.
    std::snprintf(e.profile->password, sizeof e.profile->password, "%s", password.c_str());
    // The login goes on with the account in memory (Login does not read the file back); the player learns that
    // the next start will not know it.
    if (!e.profile->save() && e.messagePanel)
        e.messagePanel->add(saveFailureLine(e.profile->iniPath, errno), 1);
    e.setState(MenuState::Login);
}

} // namespace

namespace menuscreen {

extern constexpr MenuScreen kLoading = MenuScreen(MenuState::Loading, MenuChain::First, loading);

// While the request runs, the title and the heading of the screen left stay, under the waiting line.
extern constexpr MenuScreen kLogin = MenuScreen(MenuState::Login, MenuChain::First, login)
    .withLabels({kTitleLabel, kHeadingLabel});

extern constexpr MenuScreen kLoginForm = MenuScreen(MenuState::LoginForm, MenuChain::First, loginForm)
    .showing({kValidateButton, kStartQuitButton})
    .withLabels({kTitleLabel, kHeadingLabel})
    .withBoxes({kLoginPseudoBox, kLoginPasswordBox});

extern constexpr MenuScreen kLoginCheck = MenuScreen(MenuState::LoginCheck, MenuChain::First, loginCheck)
    .withLabels({kTitleLabel, kHeadingLabel});

// Accounts are made outside the game: no screen leads here, and the state has no function.
extern constexpr MenuScreen kAccountForm = MenuScreen(MenuState::AccountForm)
    .withLabels({kTitleLabel, kHeadingLabel})
    .withBoxes({kAccountPseudoBox, kAccountPasswordBox, kAccountEmailBox});

} // namespace menuscreen

// Hosting a session with its rules text, joining the session the search found, and taking over as host.
#include "core/engine.h"

#include "core/menu_widgets.h"
#include "core/weapon_list.h"
#include "online/game_messages.h"
#include "online/player_profile.h"
#include "online/session_list.h"
#include "online/session_threads.h"
#include "online/text_fields.h"
#include "online/web_client.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <cstring>

namespace result = session::result;

namespace {

// A logged-in profile gives the player and session names; without one the game uses fixed names.
const char* profileName(const Engine& e)
{
    return e.profile && e.profile->name[0] ? e.profile->name : nullptr;
}

const char* modeCode(const Engine& e)
{
    if (e.ctfMode)
        return "CFT";
    if (e.teamMode)
        return "TEA";
    if (e.sniperMode)
        return "SNI";
    return "...";
}

void say(Engine& e, const char* text)
{
    if (e.messagePanel)
        e.messagePanel->add(text, 2);
}

// The game-creation screen's per-weapon boxes, in weapon order: ticked allows the weapon. The last
// character stays '*'; without the boxes (no screen made them) the mask is left as it is.
void weaponMaskFromBoxes(Engine& e)
{
    const size_t n = std::min(e.optionButtons.size(), size_t(kWeaponCount));
    for (size_t i = 0; i < n; ++i)
        e.weaponMask[i] = e.optionButtons[i] && e.optionButtons[i]->firstShown() ? '*' : '-';
}

// The session link shows a found session's line.
void showSessionLink(bouton* link, const std::string& line)
{
    if (!link)
        return;
    link->setName(line);
    link->visible = true;
    uiRenderer().setBlend(true);
}

} // namespace

int32_t Engine::hostSession()
{
    if (!dpPeer || !applicationGuid)
        return result::NotInitialized;
    hosting = 1;
    const char* name = profileName(*this);
    int32_t r = dpPeer->setPeerInfo(name ? name : "toto");
    if (r < 0)
        return r;
    session::SessionDesc desc;
    desc.application = *applicationGuid;
    desc.name = name ? name : "DEBUG";
    desc.maxPlayers = uint32_t(std::max(maxPlayers, 0));
    if (privateGame) {
        desc.password = inputBoxText(menuwidget::kHostPasswordBox);
        desc.passwordRequired = true;  // private even with an empty password box
    }
    desc.migrateHost = true;
    weaponMaskFromBoxes(*this);
    desc.applicationData = netmsg::formatRules(modeCode(*this), damageMode, weaponMask, lanMode ? 1 : 0);
    // The local player's creation may reach the handler before host() returns.
    publishSessionSnapshot();
    r = dpPeer->host(desc);
    if (r < 0)
        return r;
    setState(MenuState::Hosting);
    return result::Ok;
}

int32_t Engine::joinSelectedSession()
{
    std::lock_guard lk(sessionLock);
    if (sessionList->empty())
        return 0;
    bouton* link = buttonAt(menuwidget::kSessionLink);
    // A click is on the session the link showed until now, and only while that session still answers:
    // with several games at one address the one entered is the one the player saw.
    SessionListEntry* chosen = link && link->clicked ? sessionList->linked() : nullptr;
    if (!chosen) {
        if (SessionListEntry* shown = sessionList->linkNext())
            showSessionLink(link, shown->line);
        return 0;
    }
    SessionListEntry& e = *chosen;
    setState(MenuState::JoinConnecting);
    auto& data = e.description.applicationData;
    netmsg::Rules rules = netmsg::parseRules(data.data(), data.size());
    // Fields the text lacks leave the current values, as a partial scan would.
    if (rules.fields >= 2)
        damageMode = rules.damageMode;
    if (rules.fields >= 3)
        copyField(weaponMask, rules.weaponMask);
    if (rules.lanFlag == 0 && lanMode) {
        say(*this, "Interdit");
        setState(MenuState::LanMenu);
        return 0;
    }
    if (joinSession(&e) != 0) {
        setState(MenuState::ServerList);
        showSessionLink(link, e.line);
        return 0;
    }
    if (rules.mode == "CFT") {
        ctfMode = true;
        teamMode = false;
        say(*this, "Mode capture de drapeau");
    } else if (rules.mode == "TEA") {
        ctfMode = false;
        teamMode = true;
        say(*this, "Mode equipe");
        startDead = true;
    } else if (rules.mode == "SNI") {
        ctfMode = false;
        teamMode = false;
        say(*this, "Mode S.N.I.P.E.R ");
    } else {
        ctfMode = false;
        teamMode = false;
    }
    if (damageMode == 1)
        say(*this, "Friendly fire");
    else if (damageMode == 2)
        say(*this, "Self fire");
    killCount = 0;
    publishSessionSnapshot(); // the mode the host's rules gave, for a later host migration
    return 0;
}

// The caller holds sessionLock: the entry is the list's.
int32_t Engine::joinSession(SessionListEntry* entry)
{
    hosting = 0;
    if (!entry)
        return 1;
    if (!dpPeer)
        return result::NotInitialized;
    const char* name = profileName(*this);
    int32_t r = dpPeer->setPeerInfo(name ? name : "110");
    if (r < 0)
        return r;
    std::string password = inputBoxText(menuwidget::kJoinPasswordBox);
    if (!password.empty())
        entry->description.password = password;
    publishSessionSnapshot();
    session::AsyncHandle h = 0;
    r = dpPeer->connect(entry->description, entry->hostAddress, h);
    connectHandle = h;
    if (r >= 0 || r == result::Pending)
        return 0;
    return r;
}

// The frame, when the session names this machine the host: the game is registered again on a request thread,
// the key comes back to the frame.
void Engine::onBecomeHost()
{
    startGameRegistration(true, !inputBoxText(menuwidget::kJoinPasswordBox).empty(), false);
    hosting = 1;
    setState(MenuState::Hosting);
    say(*this, "Tu es devenu le serveur");
}

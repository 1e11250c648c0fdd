// Every menu screen in turn on a created Engine, each entered with what it needs to show its widgets and none
// of them waiting on the network: for the screenshot test and the menu frame bench.
#pragma once

#include "core/engine.h"
#include "core/menu_widgets.h"
#include "online/download_list.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "ui/input_box.h"
#include "ui/text_label.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace menuwalk {

struct Step {
    const char* name;
    MenuState state;
    // What the screen needs, set before the state is entered.
    std::function<void(Engine&)> prepare;
    // The state once the screen has run a frame: the screen itself when it stays, else where it moves on to.
    MenuState after;
};

inline void setLabel(Engine& e, size_t n, const char* text) { e.labels[n]->setText(text); }

// The Engine as a logged-in, validated player sees the menus offline: no request leaves the machine, the
// chat server is not dialled, the stored login lives at iniPath (a scratch file).
inline void prepareEngine(Engine& e, const std::string& iniPath)
{
    e.web->setOffline(true);
    e.config.chatServer[0] = '\0';
    e.profile->iniPath = iniPath;
    std::ofstream(iniPath) << formatPlayerIni(5, "secret");
    e.profile->id = 5;
    e.profile->validated = true;
    e.web->loginThreadState = 2;
    e.loginResult = 1;
    std::snprintf(e.profile->panelText, sizeof e.profile->panelText, "Bienvenue*Lucie");
    std::snprintf(e.profile->statsText, sizeof e.profile->statsText, "Parties: 12*Tues: 40*Morts: 31");
    e.mouseX = e.width / 2;
    e.mouseY = e.height / 2;
}

// Every screen of the machine but the account check (LoginCheck always asks the service).
inline std::vector<Step> steps()
{
    auto idle = [](Engine& e) { e.downloadState = DownloadState::Idle; };
    auto named = [](const char* map) {
        return [map](Engine& e) {
            e.downloadState = DownloadState::Idle;
            std::snprintf(e.mapName, sizeof e.mapName, "%s", map);
        };
    };
    return {
        {"start", MenuState::Start, [](Engine& e) { setLabel(e, menuwidget::kHeadingLabel, "Choisissez*un mode de connexion"); },
         MenuState::Start},
        {"login_form", MenuState::LoginForm,
         [](Engine& e) {
             setLabel(e, menuwidget::kHeadingLabel, "Vous etes deja inscris*identifiez vous");
             e.inputBoxAt(menuwidget::kLoginPseudoBox)->setText("lucie");
             e.inputBoxAt(menuwidget::kLoginPasswordBox)->setText("secret");
             e.focusedInputBox = int32_t(menuwidget::kLoginPseudoBox);
         },
         MenuState::LoginForm},
        {"loading", MenuState::Loading, nullptr, MenuState::Login},
        {"login", MenuState::Login, nullptr, MenuState::MusicSelect},
        {"music_select", MenuState::MusicSelect, idle, MenuState::MainMenu},
        {"main_menu", MenuState::MainMenu, nullptr, MenuState::MainMenu},
        {"disconnect_confirm", MenuState::DisconnectConfirm,
         [](Engine& e) { setLabel(e, menuwidget::kHeadingLabel, "Deconnexion ?"); }, MenuState::DisconnectConfirm},
        {"connecting", MenuState::Connecting, nullptr, MenuState::FetchServerList},
        {"fetch_server_list", MenuState::FetchServerList, nullptr, MenuState::ServerList},
        {"server_list", MenuState::ServerList, nullptr, MenuState::ServerList},
        {"lan_menu", MenuState::LanMenu,
         [](Engine& e) {
             e.lanMode = true;
             setLabel(e, menuwidget::kHeadingLabel, "Jeu reseau TCP IP");
             e.inputBoxAt(menuwidget::kServerAddressBox)->setText("127.0.0.1");
             e.focusedInputBox = int32_t(menuwidget::kLanPseudoBox);
         },
         MenuState::LanMenu},
        {"session_search", MenuState::SessionSearch, nullptr, MenuState::SessionSearch},
        {"create_game_load", MenuState::CreateGameLoad, nullptr, MenuState::CreateGame},
        {"create_game", MenuState::CreateGame,
         [](Engine& e) { e.inputBoxAt(menuwidget::kRulesBox)->setText("pas de camping"); }, MenuState::CreateGame},
        {"launch_game", MenuState::LaunchGame, nullptr, MenuState::MapCheck},
        {"map_check", MenuState::MapCheck, named("entrepot"), MenuState::HostLoadMap},
        {"host_download_map", MenuState::HostDownloadMap, named("absente"), MenuState::HostLoadMap},
        // Waiting for the download under way.
        {"host_load_map", MenuState::HostLoadMap,
         [](Engine& e) {
             std::snprintf(e.mapName, sizeof e.mapName, "entrepot");
             setLabel(e, menuwidget::kFeedbackLabel, "Loading MAP ...");
             e.downloadState = DownloadState::Receive;
             e.downloadKind = DownloadKind::MapInstaller;
             e.downloadLength = 1000;
             e.downloadReceived = 420;
         },
         MenuState::HostLoadMap},
        {"hosting", MenuState::Hosting, named("entrepot"), MenuState::Hosting},
        {"join_connecting", MenuState::JoinConnecting, named("entrepot"), MenuState::JoinConnecting},
        {"join_map_check", MenuState::JoinMapCheck, named("entrepot"), MenuState::JoinLoadMap},
        {"join_download_map", MenuState::JoinDownloadMap, named("absente"), MenuState::JoinLoadMap},
        {"join_load_map", MenuState::JoinLoadMap, named("absente"), MenuState::Joined},
        {"joined", MenuState::Joined,
         [idle](Engine& e) {
             idle(e);
             e.kicked = 0;
             std::snprintf(e.mapName, sizeof e.mapName, "entrepot");
         },
         MenuState::Joined},
        {"no_profile", MenuState::NoProfile, nullptr, MenuState::NoProfile},
    };
}

} // namespace menuwalk

// MenuState: the type of Engine::state, the screen or step of the menu machine and the two in-game
// states. The values are saved nowhere; the only place a number shows is the presence text the chat
// server receives ("Etat N"), so code names states through this enum and never by their numbers.
#pragma once

#include <cstdint>

enum class MenuState : int32_t {
    Quit = -1,              // the main loop ends
    MainMenu = 0,           // logged-in main menu
    FetchServerList = 1,    // fetches the internet game list
    ServerList = 2,         // internet game list
    NoProfile = 4,          // nothing happens until another state is set
    Connecting = 9,         // one frame "Connecting"
    Login = 10,             // login with the stored profile
    Loading = 11,           // one frame before Login
    LaunchGame = 50,        // takes the chosen map
    Hosting = 51,           // hosting: waiting room, then in game
    JoinConnecting = 62,    // join connection under way
    JoinMapCheck = 63,      // joiner's map present?
    Joined = 64,            // joined: waiting room, then in game
    SessionSearch = 110,    // session search and list
    CreateGameLoad = 150,   // fetches the map list
    CreateGame = 151,       // game settings screen
    JoinLoadMap = 264,      // joiner loads the map
    LoginForm = 444,        // pseudo and password form
    LoginCheck = 445,       // checks the form with the account service
    AccountForm = 555,      // account creation form
    LanMenu = 990,          // LAN (direct address) menu
    Start = 1100,           // start screen
    MusicSelect = 2000,     // picks and starts the music track
    MapCheck = 2051,        // host's map present?
    HostLoadMap = 2052,     // host checks and loads the map, creates the session
    HostDownloadMap = 2053, // host downloads the map package
    JoinDownloadMap = 2264, // joiner downloads the map package
    DisconnectConfirm = 2565, // "Deconnexion ?" confirmation
};

// The frame runs the game pass only in these two states.
inline constexpr bool isInGameState(MenuState s) { return s == MenuState::Hosting || s == MenuState::Joined; }

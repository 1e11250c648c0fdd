// Names of the places in the menu's widget set (Engine::buttons, Engine::labels, Engine::inputBoxes): code
// names a widget by what it does, never by its number. Each widget's picture and place is its named row in
// ui/menu/widget_set.cpp; the screens that show it list it in their records (ui/menu/*_screen*.cpp).
#pragma once

#include <cstddef>

namespace menuwidget {

// Buttons.
constexpr size_t kLifeButton = 0;            // never shown
constexpr size_t kInternetButton = 1;        // start: log in with the stored profile
constexpr size_t kLoginButton = 2;           // start: the login form
constexpr size_t kPlayButton = 3;            // main menu: the internet game list (validated accounts)
constexpr size_t kQuitButton = 4;            // main menu: quit; disconnect confirmation: stay logged in
constexpr size_t kCreateButton = 5;          // server list: create a game
constexpr size_t kServerListBackButton = 6;  // server list: back to the main menu
constexpr size_t kMorePlayersButton = 7;     // game creation: two players more ("droite")
constexpr size_t kFewerPlayersButton = 8;    // game creation: two players fewer ("gauche")
constexpr size_t kLaunchButton = 9;          // game creation: launch
constexpr size_t kCreateGameBackButton = 10; // game creation: back
constexpr size_t kMapList = 11;              // game creation: the MapBox
constexpr size_t kSparePrevious12 = 12;      // never shown
constexpr size_t kHostEnterButton = 13;      // hosting: enter the game
constexpr size_t kHostLeaveButton = 14;      // hosting: leave the game
constexpr size_t kSearchBackButton = 15;     // session search: back
constexpr size_t kJoinEnterButton = 16;      // joined: enter the game
constexpr size_t kJoinLeaveButton = 17;      // joined: leave the game
constexpr size_t kEarlierServersButton = 18; // server list: the rows one entry back (upper arrow)
constexpr size_t kLaterServersButton = 19;   // server list: the rows one entry on (lower arrow)
constexpr size_t kCtfModeButton = 20;        // game creation: mode shown while capture the flag
constexpr size_t kTeamModeButton = 21;       // game creation: mode shown while team
constexpr size_t kNormalModeButton = 22;     // game creation: mode shown while neither
constexpr size_t kPrivateGameOption = 23;    // option_bouton "Partie privée", never shown
constexpr size_t kPasswordMark = 24;         // never shown
constexpr size_t kStartQuitButton = 25;      // start: quit; login form and LAN menu: back
constexpr size_t kTournamentButton = 26;     // never shown
constexpr size_t kSpareBack27 = 27;          // 27 to 34: never shown
constexpr size_t kSpareNext28 = 28;
constexpr size_t kSparePrevious29 = 29;
constexpr size_t kSpareLaunch30 = 30;
constexpr size_t kSpareLaunch31 = 31;
constexpr size_t kSpareLaunch32 = 32;
constexpr size_t kSpareCreate33 = 33;
constexpr size_t kSpareQuit34 = 34;
constexpr size_t kNormalDamageButton = 35;  // game creation: damage mode 0
constexpr size_t kFriendlyFireButton = 36;  // game creation: damage mode 1
constexpr size_t kSelfFireButton = 37;      // game creation: damage mode 2
constexpr size_t kOperatorOnButton = 38;    // main menu, operators: operator mode on
constexpr size_t kOperatorOffButton = 39;   // main menu, operators: operator mode off
constexpr size_t kMapThumbnail = 40;        // the map picture; the overlay pass draws it
constexpr size_t kValidateButton = 41;      // login form: validate; disconnect confirmation: disconnect
constexpr size_t kSpareValidate42 = 42;     // never shown
constexpr size_t kLanButton = 43;           // start: the LAN menu
constexpr size_t kLanJoinButton = 44;       // LAN menu: join the typed address
constexpr size_t kLanCreateButton = 45;     // LAN menu: create a game
constexpr size_t kRefreshListButton = 46;   // server list: fetches the list again ("nb_plus")
constexpr size_t kDisconnectButton = 47;    // main menu: "Deconnexion ?"
constexpr size_t kSniperButton = 48;        // never shown
constexpr size_t kThirdPersonOption = 49;   // option_bouton "Vue 3eme personne"
constexpr size_t kFallingDamageOption = 50; // option_bouton "Degats en tombant"
constexpr size_t kAntiLagOption = 51;       // option_bouton "Anti-LAG"
constexpr size_t kSessionLink = 52;         // caption-only button showing the session the search found
constexpr size_t kButtonCount = 53;

// Text labels.
constexpr size_t kTitleLabel = 0;          // "VANTORELLE v<protocol>*<account host>"
constexpr size_t kSpareChoiceLabel = 1;    // never shown
constexpr size_t kHeadingLabel = 2;        // heading of the start, login, LAN and main screens
constexpr size_t kServerListHeading = 3;
constexpr size_t kSearchHeading = 4;
constexpr size_t kMaxPlayersCaption = 5;
constexpr size_t kGameModeCaption = 6;
constexpr size_t kGameModeLabel = 7;
constexpr size_t kDamageModeCaption = 8;
constexpr size_t kMapRulesLabel = 9;
constexpr size_t kSparePasswordLabel = 10; // never shown
constexpr size_t kSpareLabel11 = 11;       // never shown
constexpr size_t kFeedbackLabel = 12;      // status of the map, session and game steps
constexpr size_t kSpareLabel13 = 13;       // never shown
constexpr size_t kSpareDescription = 14;   // never shown
constexpr size_t kServerRulesLabel = 15;   // server list: rules of the row under the mouse
constexpr size_t kStatsLabel = 16;         // main menu: the profile's statistics
constexpr size_t kMaxPlayersLabel = 17;    // game creation: the number of players
constexpr size_t kLabelCount = 18;

// Input boxes.
constexpr size_t kLoginPseudoBox = 0;
constexpr size_t kLoginPasswordBox = 1;
constexpr size_t kAccountPseudoBox = 2;   // 2 to 4: the account form, never reached
constexpr size_t kAccountPasswordBox = 3;
constexpr size_t kAccountEmailBox = 4;
constexpr size_t kHostPasswordBox = 5;    // game creation: password, empty for a public game
constexpr size_t kRulesBox = 6;           // game creation: the rules text registered with the game
constexpr size_t kLanPseudoBox = 7;
constexpr size_t kServerAddressBox = 8;   // LAN menu: the server's address
constexpr size_t kChatBox = 9;            // the in-game chat line
constexpr size_t kJoinPasswordBox = 10;   // session search: the password typed to join a private game
constexpr size_t kInputBoxCount = 11;

} // namespace menuwidget

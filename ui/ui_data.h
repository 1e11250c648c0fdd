// UiData: the user interface's share of Engine's fields (menu state, widget set, panels, HUD, overlays);
// data only.
#pragma once

#include "core/menu_state.h"

#include <cstdint>
#include <memory>
#include <vector>

class Cchat;
class ErrorLines;
class CrosshairSet;
class Hud;
class MD5Hasher;
class NewsTicker;
struct PromotionBanner;
class Renderer2D;
class ScoreBoard;
class TextLabel;
class TextRenderer;
class bouton;
class input_box;
class option_bouton;
struct MenuRequest;

struct UiData {
    bool isOperatorAccount = false;
    int32_t focusedInputBox = 0;
    bool operatorMode = false;
    int32_t selectedTournament = 0;
    int32_t tournamentKey = 0;
    int32_t tournamentRound = 0;
    std::unique_ptr<MD5Hasher> mapHasher;
    int32_t serverScroll = 0;
    bool lanMode = false;
    // Start after onCreate, Quit ends the program. Changed only by Engine::setState.
    MenuState state = MenuState::MainMenu;
    // Counts the changes of state: a screen tells the frames of one stay from those of the next.
    uint32_t stateEntries = 0;
    // The stay in Login (its stateEntries) that has read player.ini: the file is read once each time Login
    // is entered, not in every frame that waits for the login request.
    uint32_t loginFileReadAt = UINT32_MAX;
    std::unique_ptr<Cchat> messagePanel;
    std::unique_ptr<Cchat> infoPanel;
    std::unique_ptr<Cchat> killFeed;
    // The newest reported error, until the player dismisses it.
    std::unique_ptr<ErrorLines> errorLines;
    int32_t loginResultCode = 0;
    int32_t loginResult = 0; // the login request's result, copied by the frame once it has finished
    int32_t selectedMap = 0;
    int32_t selectedTrack = 0;
    bool menuMode = false;
    int32_t maxPlayers = 0;
    std::unique_ptr<Hud> hud;
    std::unique_ptr<ScoreBoard> scoreBoard;
    std::unique_ptr<PromotionBanner> promotionBanner;
    // The widget set and overlays, made by createOverlays (onCreate) and freed by release.
    std::unique_ptr<Renderer2D> renderer2D;
    std::vector<std::unique_ptr<bouton>> buttons;
    std::vector<std::unique_ptr<TextLabel>> labels;
    std::vector<std::unique_ptr<input_box>> inputBoxes;
    std::vector<std::unique_ptr<option_bouton>> optionButtons;
    std::unique_ptr<NewsTicker> newsTicker;
    // The account-service request a menu screen waits for (ui/menu/menu_requests.h); its thread shares it.
    std::shared_ptr<MenuRequest> menuRequest;
    std::unique_ptr<CrosshairSet> crosshairs;
    std::unique_ptr<TextRenderer> scoreFont;
    std::unique_ptr<TextRenderer> tickerFont;
    float backspaceRepeatTimer = 0.f;
    uint32_t statusFrames = 0;
    uint32_t statusRate = 0;
    uint32_t statusSampleTime = 0;
};

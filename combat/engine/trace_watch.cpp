// Engine::traceWatch: what an end-to-end test must see of a running game (players arriving and leaving, each
// player's place and health as this machine sees them, the port a hosted session listens on, where the menu's
// clickable widgets are while they show, the sessions a search hears and the link's caption, the boxes' texts,
// which box takes the keys, the in-game chat line, and a capture-the-flag or team game's round, flag carriers and
// scores) goes to the test-only event trace. Does nothing unless the trace is on.
#include "combat/aflag.h"
#include "combat/aplayer.h"
#include "combat/shot_aim.h"
#include "core/engine.h"
#include "core/menu_widgets.h"
#include "core/text_renderer.h"
#include "online/session_list.h"
#include "platform/core/clock.h"
#include "platform/core/event_trace.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/input_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Seen {
    float x = 0, y = 0, z = 0;
    float pitch = 0, yaw = 0; // the local player's view, degrees
    int health = -1;
    bool dead = true;
    uint64_t tracedAt = 0;
    bool alive = true; // still in the list this frame
};

// Main thread only: the frame is the one caller.
std::map<uint32_t, Seen> g_seen;
uint16_t g_tracedPort = 0;
bool g_tracedChatOpen = false;
std::string g_tracedLink;
size_t g_tracedSessions = 0;
int32_t g_tracedFocus = -1;
std::string g_tracedRound;
// The last traced place of each button and input box ("" while hidden).
std::vector<std::string> g_buttonPlaces, g_boxPlaces, g_boxTexts;

// The password boxes' texts never reach the trace.
bool isPasswordBox(size_t i)
{
    return i == menuwidget::kLoginPasswordBox || i == menuwidget::kAccountPasswordBox ||
           i == menuwidget::kHostPasswordBox || i == menuwidget::kJoinPasswordBox;
}

// The window-pixel rectangle (x0 y0 x1 y1, y from the top) where a click reaches the button, as its own
// hit test computes it; "" when it cannot be clicked.
std::string clickPlace(const bouton& b, int W, int H)
{
    if (!b.visible || W <= 0 || H <= 0)
        return {};
    float x0 = float(b.x), y1 = float(b.y), x1 = 0, y0 = 0;
    if (b.texture) {
        x1 = x0 + 1.5f * float(b.imageWidth);
        y0 = y1 - 1.5f * float(b.imageHeight);
    } else if (b.font) {
        const int s = int(float(b.font->size) * 1.5f);
        x1 = x0 + float(std::max(190, (s / 2) * int(b.name.size())));
        y0 = y1 - float(s);
    } else {
        return {};
    }
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    char text[80];
    std::snprintf(text, sizeof text, "%d %d %d %d", int(x0 * sx), int(y0 * sy), int(x1 * sx), int(y1 * sy));
    return text;
}

void traceWidget(std::vector<std::string>& seen, size_t i, const char* kind, std::string place)
{
    if (seen.size() <= i)
        seen.resize(i + 1);
    if (seen[i] == place)
        return;
    seen[i] = place;
    platform::traceEvent("widget", std::string(kind) + " " + std::to_string(i) + " " +
                                       (place.empty() ? std::string("hidden") : "shown " + place));
}

} // namespace

void Engine::traceWatch()
{
    if (!platform::eventTraceOn())
        return;
    const uint16_t port = hosting && dpPeer ? dpPeer->listenPort() : 0;
    if (port != g_tracedPort) {
        g_tracedPort = port;
        if (port)
            platform::traceEvent("host_port", std::to_string(port));
    }
    if (chatOpen != g_tracedChatOpen) {
        g_tracedChatOpen = chatOpen;
        platform::traceEvent("chat", chatOpen ? "open" : "closed");
    }
    for (size_t i = 0; i < buttons.size(); ++i)
        traceWidget(g_buttonPlaces, i, "button", buttons[i] && menuMode ? clickPlace(*buttons[i], width, height) : "");
    // How many sessions the search hears, and which of them the link offers.
    if (state == MenuState::SessionSearch && sessionList) {
        size_t live = 0;
        {
            std::lock_guard lk(sessionLock);
            live = size_t(std::count_if(sessionList->entries.begin(), sessionList->entries.end(),
                                        [](const auto& entry) { return entry->inUse; }));
        }
        if (live != g_tracedSessions) {
            g_tracedSessions = live;
            platform::traceEvent("sessions_found", std::to_string(live));
        }
    } else {
        g_tracedSessions = 0;
    }
    if (const bouton* link = buttonAt(menuwidget::kSessionLink); link && link->visible && menuMode &&
                                                                  link->name != g_tracedLink) {
        g_tracedLink = link->name;
        platform::traceEvent("session_link", g_tracedLink);
    }
    if (focusedInputBox != g_tracedFocus) {
        g_tracedFocus = focusedInputBox;
        platform::traceEvent("focus", std::to_string(focusedInputBox));
    }
    for (size_t i = 0; i < inputBoxes.size(); ++i) {
        const input_box* box = inputBoxes[i].get();
        traceWidget(g_boxPlaces, i, "box", box && box->shown && menuMode ? clickPlace(box->clickButton, width, height) : "");
        if (g_boxTexts.size() <= i)
            g_boxTexts.resize(i + 1);
        // The in-game chat line shows while it is open; a password box's length, never its text, is traced.
        const bool showing = box && (box->shown || (i == menuwidget::kChatBox && chatOpen));
        const std::string seen = !showing           ? std::string()
                                 : isPasswordBox(i) ? std::to_string(inputBoxText(i).size())
                                                    : inputBoxText(i);
        if (showing && seen != g_boxTexts[i]) {
            g_boxTexts[i] = seen;
            platform::traceEvent(isPasswordBox(i) ? "box_length" : "box_text", std::to_string(i) + " " + seen);
        }
    }

    // The round's state and start (on the game's clock, as the lines' times), the carriers of GIGN's and
    // TERRO's flags and the two scores, whenever one changes.
    if (ctfMode || teamMode) {
        char round[120];
        std::snprintf(round, sizeof round, "state %d start %u carriers %u %u scores %d %d", roundState, roundStart,
                      flags[kFlagGign]->carrier, flags[kFlagTerro]->carrier, scoreGign, scoreTerro);
        if (round != g_tracedRound) {
            g_tracedRound = round;
            platform::traceEvent("round", round);
        }
    }

    const uint64_t now = platform::clockMs64();
    for (auto& [id, s] : g_seen)
        s.alive = false;
    for (size_t i = 0; players && i < players->count(); ++i) {
        const Aplayer* p = players->at(i);
        if (!p)
            continue;
        auto [it, added] = g_seen.try_emplace(p->id);
        Seen& s = it->second;
        s.alive = true;
        char line[160];
        if (added) {
            std::snprintf(line, sizeof line, "%u %s %s", p->id, p->isLocal ? "local" : "remote", p->name);
            platform::traceEvent("player_joined", line);
        }
        const Vec3f& at = p->position;
        const bool moved = std::fabs(at.x - s.x) + std::fabs(at.y - s.y) + std::fabs(at.z - s.z) > 4.f;
        // The way the local player looks, as the view draws it: the aim camera's pitch (the one the shots
        // and the view read, kept within its bounds), and the heading the view looks along.
        const float pitch = p->isLocal ? aimCamera.angles.x : 0.f;
        const float yaw = p->isLocal ? viewHeading(bodyTurn, moveCamera.angles.z, p->aimOffset) : 0.f;
        const bool turned = std::fabs(pitch - s.pitch) + std::fabs(yaw - s.yaw) > 1.f;
        const bool changed = p->health != s.health || p->dead != s.dead;
        if (changed || ((moved || turned) && now - s.tracedAt >= 200)) {
            std::snprintf(line, sizeof line, "%u %s pos %.0f %.0f %.0f health %d view %.1f %.1f%s", p->id,
                          p->isLocal ? "local" : "remote", at.x, at.y, at.z, p->health, pitch, yaw,
                          p->dead ? " dead" : "");
            platform::traceEvent("player", line);
            s.pitch = pitch;
            s.yaw = yaw;
            s.x = at.x;
            s.y = at.y;
            s.z = at.z;
            s.health = p->health;
            s.dead = p->dead;
            s.tracedAt = now;
        }
    }
    for (auto it = g_seen.begin(); it != g_seen.end();) {
        if (!it->second.alive) {
            platform::traceEvent("player_left", std::to_string(it->first));
            it = g_seen.erase(it);
        } else {
            ++it;
        }
    }
}

// The login request's own result: its thread fills it alone, and the frame copies it into the Engine.
#pragma once

#include "online/player_profile.h"

#include <cstddef>
#include <cstdint>

struct LoginRequest {
    // Starts as the asker's id, password and login fields (copyLoginFields); the reply changes the fields
    // it names, the others stay as they were.
    PlayerProfile profile;
    // The chat-server host, which the reply may replace.
    char chatHost[100] = {};
    // A LoginResult code.
    int32_t result = 0;
};

// The fields the login fills (name, texts, track, flags, score, grade), from one profile to another; the
// grade fields under each profile's lock.
void copyLoginFields(const PlayerProfile& from, PlayerProfile& to);

// The finished request into the asker's records: its fields into profile, its host into chatHost
// (chatHostSize bytes). Call once WebClient::loginThreadState is 2.
void applyLoginRequest(const LoginRequest& request, PlayerProfile& profile, char* chatHost, std::size_t chatHostSize);

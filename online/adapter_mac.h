// The adapter address sent with the login request.
#pragma once

#include <string>

// Writes the hardware address of the non-loopback adapter number lanaIndex (interfaces in name order) as
// 12 lower-case hex digits into out, which holds at least 13 bytes. 1 on success; 0 leaves out untouched.
int getAdapterMac(int lanaIndex, char* out, const std::string& sysNetDir = "/sys/class/net");

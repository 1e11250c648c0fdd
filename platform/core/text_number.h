// Numbers in the text the game reads (settings file, service replies) follow C's atoi.
#pragma once

#include <cstdint>
#include <string_view>

// The atoi rule: leading white space, optional sign, decimal digits, the rest ignored; 0 without digits.
// Values beyond the 32-bit range are clamped instead of wrapping.
int32_t atoiSaturated(std::string_view text);

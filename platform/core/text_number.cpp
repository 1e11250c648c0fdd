// The atoi rule, saturating at the 32-bit range.
#include "platform/core/text_number.h"

// The same value as atoi for in-range input, but any digit run clamps to INT32_MIN or INT32_MAX
// instead of wrapping.
int32_t atoiSaturated(std::string_view s)
{
    std::size_t i = 0;
    // Skips the blanks isspace accepts in the C locale: space, and tab through carriage return.
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Clamping at INT32_MAX + 1 stops v from overflowing on long digit runs, and still lets
        // "-2147483648" negate to INT32_MIN.
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return static_cast<int32_t>(-v);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// A token bucket: a burst at once, then a steady rate; whatever comes faster is turned away.
#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

// `burst` at once, then `perSecond`.
struct TokenRate {
    double perSecond = 0, burst = 0;
};

class TokenBucket {
public:
    // Takes one token at nowMs (any millisecond clock that does not go back), after adding what `rate` gave
    // since the last take; the bucket starts full at its first take. False, taking nothing, when it is empty.
    bool take(const TokenRate& rate, uint64_t nowMs)
    {
        if (!started_) {
            started_ = true;
            tokens_ = rate.burst;
            toppedAt_ = nowMs;
        } else if (nowMs > toppedAt_) {
            tokens_ = std::min(rate.burst, tokens_ + double(nowMs - toppedAt_) * rate.perSecond / 1000.0);
            toppedAt_ = nowMs;
        }
        if (tokens_ < 1.0)
            return false;
        tokens_ -= 1.0;
        return true;
    }

private:
    double tokens_ = 0;
    uint64_t toppedAt_ = 0;
    bool started_ = false;
};

} // namespace platform

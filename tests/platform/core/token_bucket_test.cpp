// The token bucket both floods' budgets draw on: full at first, refilled at its rate, never above its burst.
#include "platform/core/token_bucket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TokenBucket, TakesItsBurstThenItsRateAndNeverSavesMoreThanTheBurst)
{
    struct Take {
        uint64_t atMs;
        int tries, granted;
    };
    struct Case {
        const char* name;
        platform::TokenRate rate;
        std::vector<Take> takes;
    };
    const Case cases[] = {
        // The first take finds the bucket full, whatever the clock reads.
        {"burst at first", {10, 3}, {{5000, 5, 3}}},
        // 10 a second: one token per 100 ms; a half token is not one, and the half is kept for the next.
        {"rate", {10, 3}, {{0, 3, 3}, {50, 1, 0}, {100, 2, 1}, {250, 2, 1}}},
        // Ten idle seconds save no more than the burst.
        {"capped", {10, 3}, {{0, 3, 3}, {10000, 5, 3}}},
        // A clock read that is no later than the last adds nothing.
        {"same instant", {1000, 2}, {{7, 2, 2}, {7, 1, 0}, {6, 1, 0}, {8, 2, 1}}},
        // Fractional rates add up over time: 0.5 a second, one every 2 s.
        {"slow", {0.5, 1}, {{0, 1, 1}, {1000, 1, 0}, {2000, 1, 1}}},
    };
    for (const Case& c : cases) {
        platform::TokenBucket bucket;
        for (size_t i = 0; i < c.takes.size(); ++i) {
            const Take& t = c.takes[i];
            int granted = 0;
            for (int k = 0; k < t.tries; ++k)
                granted += bucket.take(c.rate, t.atMs) ? 1 : 0;
            EXPECT_EQ(granted, t.granted) << c.name << ", take " << i << " at " << t.atMs << " ms";
        }
    }
}

// The deadlines of the tests' waits between threads and processes, for the tests and for the doubles that
// wait on their behalf (which do not link the test framework).
#pragma once

namespace testsupport {

// A machine that runs the whole suite beside other work can be many times slower than an idle one (a 10 ms
// sleep woke 2.1 s late at load 160, and sanitized programs run several times slower still); a wait that
// succeeds returns as soon as its condition holds, so only a failure costs the whole deadline.
constexpr int kGenerousWaitMs = 60000;
// A child program's start up to its first line: a sanitized game peer beside a loaded machine took over 20 s.
constexpr int kProcessStartMs = 120000;
// A game program's start up to its menu's first frame (its display, software GL set-up and data), which shares
// the cores with everything else the machine runs: 120 s was not enough for a fourth window beside load 190,
// nor for a start on the full data beside load 170.
constexpr int kGameStartMs = 300000;
// One piece of work that is heavy for its own sake, such as a reply at the XML parser's caps: under the sanitizers
// beside load 170 its report thread outlasted the 60 s above.
constexpr int kHeavyWorkMs = 300000;

} // namespace testsupport

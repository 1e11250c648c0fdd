// The deadlines of the tests' waits between threads and processes, for the tests and for the doubles that
// wait on their behalf (which do not link the test framework).
#pragma once

namespace testsupport {

// A machine that runs the whole suite beside other work can be many times slower than an idle one (a 10 ms
// sleep woke 2.1 s late at load 160, and sanitized programs run several times slower still); a wait that
// succeeds returns as soon as its condition holds, so only a failure costs the whole deadline.
constexpr int kGenerousWaitMs = 60000;
// A program's start, up to its first sign of life (a child's port line, a game's menu's first frame, an X server's
// display), for every program a test starts: it shares the cores with everything else the machine runs, and a
// sanitized start is several times slower still. Beside load 200 a sanitized game peer printed its port line
// after 55-161 s (2 s on a quiet machine); a fourth game window beside load 190 and a start on the full data
// beside load 170 took more than 120 s to their menus.
constexpr int kProgramStartMs = 300000;
// One piece of work that is heavy for its own sake, such as a reply at the XML parser's caps: under the sanitizers
// beside load 170 its report thread outlasted the 60 s above.
constexpr int kHeavyWorkMs = 300000;

} // namespace testsupport

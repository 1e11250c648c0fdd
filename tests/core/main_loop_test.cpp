// The main loop alternates messages and frames and ends only on the Quit state.
#include "core/main_loop.h"
#include "core/menu_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace {

struct FakeEvents {
    MenuState state = MenuState::Start;
    std::deque<std::function<void()>> queue; // pending messages, each with its effect
    std::string trace;                       // 'm' per message handled, 'f' per frame
    int framesBeforeQuit = -1;

    bool pumpOne()
    {
        if (queue.empty())
            return false;
        auto ev = queue.front();
        queue.pop_front();
        trace += 'm';
        ev();
        return true;
    }
    void frame()
    {
        trace += 'f';
        if (framesBeforeQuit > 0 && --framesBeforeQuit == 0)
            state = MenuState::Quit;
    }
    void run()
    {
        runMainLoop(&state, [this] { return pumpOne(); }, [this] { frame(); });
    }
};

} // namespace

TEST(MainLoop, FramesRunOnlyWhenNoMessageWaits)
{
    FakeEvents f;
    f.queue = {[] {}, [] {}, [] {}};
    f.framesBeforeQuit = 2;
    f.run();
    EXPECT_EQ(f.trace, "mmmff");
}

TEST(MainLoop, StateMinusOneSetByAMessageEndsBeforeTheNextPass)
{
    FakeEvents f;
    f.queue = {[] {}, [&f] { f.state = MenuState::Quit; }, [] {}};
    f.run();
    EXPECT_EQ(f.trace, "mm");
    EXPECT_EQ(f.queue.size(), 1u);
}

TEST(MainLoop, QuitMessagesDoNotEndTheLoop)
{
    // A close request or Escape is just another message: the loop goes on to its frames.
    FakeEvents f;
    f.queue = {[] {}, [] {}};
    f.framesBeforeQuit = 3;
    f.run();
    EXPECT_EQ(f.trace, "mmfff");
}

TEST(MainLoop, StateAlreadyMinusOneRunsNothing)
{
    FakeEvents f;
    f.state = MenuState::Quit;
    f.queue = {[] {}};
    f.run();
    EXPECT_EQ(f.trace, "");
}

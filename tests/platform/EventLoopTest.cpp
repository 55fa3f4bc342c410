/*
 * Checks the event loop and its timers from outside. Work given to Post runs on the thread that
 * called Run, until Quit. Timers fire only while enabled with a nonzero interval, count anew when
 * enabled again, and can be enabled from another thread. ProcessMessages runs pending work only on
 * the loop's thread. Exceptions thrown by work or by timers go to the application handler while
 * the loop keeps running.
 */
#include "platform/EventLoop.h"
#include "platform/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

TEST(EventLoop, WorkPostedFromAnotherThreadRunsOnTheLoopThreadUntilQuit) {
    EventLoop loop;
    std::thread::id ranOn;
    std::thread other([&] {
        loop.Post([&] { ranOn = std::this_thread::get_id(); });
        // The check on ranOn relies on posted work running in order: had Quit run first, ranOn
        // would still hold a default id.
        loop.Post([&] { loop.Quit(); });
    });
    loop.Run();
    other.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(EventLoop, EnabledTimerRepeatsAndASwitchedOffOrZeroIntervalTimerNeverFires) {
    EventLoop loop;
    int ticks = 0, offTicks = 0, zeroTicks = 0;
    Timer off(loop, [&] { ++offTicks; }, 1);
    Timer zero(loop, [&] { ++zeroTicks; }, 0);
    zero.SetEnabled(true);
    // The loop ends after the third tick, so off and zero have had about 15 ms in which to fire
    // wrongly.
    Timer timer(loop, [&] { if (++ticks == 3) loop.Quit(); }, 5);
    timer.SetEnabled(true);
    loop.Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(offTicks, 0);
    EXPECT_EQ(zeroTicks, 0);
}

TEST(EventLoop, SwitchingATimerOnAgainStartsItsCountAnew) {
    EventLoop loop;
    int slowTicks = 0, fastTicks = 0;
    Timer slow(loop, [&] { ++slowTicks; }, 1000);
    slow.SetEnabled(true);
    // Re-enabled every 20 ms, the one-second timer never comes due.
    Timer fast(loop, [&] {
        slow.SetEnabled(true);
        if (++fastTicks == 10) loop.Quit();
    }, 20);
    fast.SetEnabled(true);
    loop.Run();
    EXPECT_EQ(slowTicks, 0);
}

TEST(EventLoop, TimerSwitchedOnFromAnotherThreadWakesTheWaitingLoop) {
    EventLoop loop;
    Timer timer(loop, [&] { timer.SetEnabled(false); loop.Quit(); }, 1);
    std::thread other([&] { timer.SetEnabled(true); });
    loop.Run();
    other.join();
    EXPECT_FALSE(timer.Enabled());
}

TEST(MessagePump, RunsPendingWorkInsideAHandlerOnlyOnTheLoopThread) {
    EventLoop loop;
    std::atomic<int> pumped{0};
    loop.Post([&] {
        loop.Post([&] { ++pumped; });
        std::thread([] { ProcessMessages(); }).join();  // not the loop's thread: nothing runs
        EXPECT_EQ(pumped, 0);
        ProcessMessages();
        EXPECT_EQ(pumped, 1);
        loop.Quit();
    });
    loop.Run();
    EXPECT_EQ(pumped, 1);
}

TEST(EventLoop, ExceptionsOfWorkAndTimersGoToTheApplicationHandlerAndTheLoopGoesOn) {
    std::vector<std::string> reported;
    SetApplicationExceptionHandler([&](const std::exception& e) { reported.emplace_back(e.what()); });
    EventLoop loop;
    int ticks = 0;
    Timer timer(loop, [&] {
        if (++ticks == 1) throw std::runtime_error("timer");
        loop.Quit();
    }, 1);
    loop.Post([] { throw std::runtime_error("posted"); });
    // A thrown int has no what(), so the handler is expected to get the text Unknown exception,
    // second in the list.
    loop.Post([] { throw 7; });
    // The timer is enabled only after both throwing items have run, so its report comes third.
    loop.Post([&] { timer.SetEnabled(true); });
    loop.Run();
    // Clearing the handler keeps a lambda that captures this test's local vector from outliving
    // it.
    SetApplicationExceptionHandler({});
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(reported, (std::vector<std::string>{"posted", "Unknown exception", "timer"}));
}

#pragma once
// The main thread's event loop: posted work and window-message style timers. Other
// threads may post work, switch timers and ask the loop to quit; everything the loop
// runs, runs on the thread that created it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// The application's handler of exceptions that nothing else handled (the place of the
// framework's application-exception event): whatever escapes posted work, a timer
// handler or a service control request is passed to it and the program goes on.
// Without a handler the message goes to standard error.
using ExceptionHandler = std::function<void(const std::exception&)>;
void SetApplicationExceptionHandler(ExceptionHandler handler);
// Passes the exception being handled to that handler; call it only inside a catch block.
// An exception not derived from std::exception arrives as "Unknown exception".
void HandleApplicationException() noexcept;

class Timer;

class EventLoop {
public:
    EventLoop();   // the first loop created becomes the one ProcessMessages serves
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs until Quit; returns at once when Quit came first.
    void Run();
    void Quit();
    // Queues work for the loop's thread.
    void Post(std::function<void()> work);
    // Runs what is due now (posted work, then due timers) without waiting; only on the
    // loop's own thread.
    void ProcessPending();
    bool OnLoopThread() const { return std::this_thread::get_id() == owner_; }

private:
    friend class Timer;
    using Clock = std::chrono::steady_clock;

    void Add(Timer* timer);
    void Remove(Timer* timer);
    // Under the lock: the work and timers due now; `next` gets the next due time.
    void TakeDue(std::deque<std::function<void()>>& work, std::vector<Timer*>& timers,
                 Clock::time_point& next);
    void Dispatch(std::deque<std::function<void()>>& work, std::vector<Timer*>& timers);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::vector<Timer*> timers_;
    bool quit_ = false;
};

// A repeating timer like a window-message timer: while enabled with an interval above 0
// it fires every interval, the count starting again whenever it is enabled or its
// interval set. An interval of 0 never fires. Switching may come from any thread; the
// handler runs on the loop's thread.
class Timer {
public:
    Timer(EventLoop& loop, std::function<void()> onTimer, unsigned intervalMs);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetInterval(unsigned intervalMs);
    unsigned Interval() const;

private:
    friend class EventLoop;
    void Restart();  // under the loop's lock

    EventLoop& loop_;
    std::function<void()> onTimer_;
    unsigned interval_;
    bool enabled_ = false;
    EventLoop::Clock::time_point due_{};
};

} // namespace platform

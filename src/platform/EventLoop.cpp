/*
 * Runs work posted from any thread, and repeating timers, on the thread that built the loop. Post,
 * Quit and the timer setters change shared state under `mutex_` and notify `wake_`. Run and
 * ProcessPending take a batch through TakeDue while holding the lock, then Dispatch it with the
 * lock released. Every item runs through RunGuarded, so an exception goes to the application
 * handler and the batch goes on. The first loop constructed is kept in `mainLoop` for
 * ProcessMessages.
 */
#include "platform/EventLoop.h"
#include "platform/MessagePump.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <stdexcept>

namespace platform {
namespace {

// Set by compare-exchange in the constructor of the first loop, and cleared only by that same
// loop's destructor.
std::atomic<EventLoop*> mainLoop{nullptr};

std::mutex handlerMutex;
ExceptionHandler applicationHandler;

// The handler is copied under the lock and called outside it, so a handler that calls
// SetApplicationExceptionHandler does not deadlock on the non-recursive mutex.
void Report(const std::exception& exception) {
    ExceptionHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = applicationHandler;
    }
    if (handler)
        handler(exception);
    else
        std::cerr << exception.what() << '\n';
}

// An exception is handled here, so the remaining items of the same batch still run.
void RunGuarded(const std::function<void()>& work) {
    try {
        work();
    } catch (...) {
        HandleApplicationException();
    }
}

} // namespace

void SetApplicationExceptionHandler(ExceptionHandler handler) {
    std::lock_guard lock(handlerMutex);
    applicationHandler = std::move(handler);
}

void HandleApplicationException() noexcept {
    try {
        try {
            // Rethrows the exception being handled in order to sort it by type; called outside a
            // catch block, `throw;` ends the program through std::terminate.
            throw;
        } catch (const std::exception& exception) {
            Report(exception);
        } catch (...) {
            Report(std::runtime_error("Unknown exception"));
        }
    } catch (...) {
        // A handler that fails itself must not end the program either.
    }
}

EventLoop::EventLoop() : owner_(std::this_thread::get_id()) {
    EventLoop* none = nullptr;
    // This succeeds only while no loop is registered, so a second loop leaves `mainLoop` pointing
    // at the first.
    mainLoop.compare_exchange_strong(none, this);
}

EventLoop::~EventLoop() {
    EventLoop* self = this;
    // This clears the registration only when this loop is the one registered.
    mainLoop.compare_exchange_strong(self, nullptr);
}

void EventLoop::Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        std::deque<std::function<void()>> work;
        std::vector<Timer*> timers;
        Clock::time_point next;
        // The posted queue is taken whole, so work posted by dispatched items runs on the next
        // pass.
        TakeDue(work, timers, next);
        if (work.empty() && timers.empty()) {
            // A `next` of max means no timer is armed, so only Post, Quit or a timer change can
            // wake the loop. A spurious wakeup only repeats the check.
            if (next == Clock::time_point::max()) wake_.wait(lock);
            else wake_.wait_until(lock, next);
            continue;
        }
        // Handlers run unlocked so that they may Post or switch timers, which take the same mutex.
        lock.unlock();
        Dispatch(work, timers);
        lock.lock();
    }
}

void EventLoop::Quit() {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
}

void EventLoop::Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
    wake_.notify_all();
}

void EventLoop::ProcessPending() {
    // Called from any other thread, this does nothing.
    if (!OnLoopThread()) return;
    std::deque<std::function<void()>> work;
    std::vector<Timer*> timers;
    Clock::time_point next;
    {
        std::unique_lock lock(mutex_);
        TakeDue(work, timers, next);
    }
    Dispatch(work, timers);
}

void EventLoop::Add(Timer* timer) {
    std::lock_guard lock(mutex_);
    timers_.push_back(timer);
}

void EventLoop::Remove(Timer* timer) {
    std::lock_guard lock(mutex_);
    std::erase(timers_, timer);
}

void EventLoop::TakeDue(std::deque<std::function<void()>>& work,
                        std::vector<Timer*>& timers, Clock::time_point& next) {
    work.swap(posted_);
    next = Clock::time_point::max();
    const auto now = Clock::now();
    for (Timer* timer : timers_) {
        // A disabled timer, or one with interval 0, neither fires nor shortens the wait.
        if (!timer->enabled_ || timer->interval_ == 0) continue;
        if (timer->due_ <= now) {
            timers.push_back(timer);
            // The count restarts from now, not from the old due time, so a late loop fires once.
            // Example: interval 100 ms, due at 1000, checked at 1250: it fires once and is next
            // due at 1350.
            timer->Restart();
        }
        next = std::min(next, timer->due_);
    }
}

void EventLoop::Dispatch(std::deque<std::function<void()>>& work, std::vector<Timer*>& timers) {
    for (auto& item : work) RunGuarded(item);
    for (Timer* timer : timers) {
        std::function<void()> handler;
        {
            // Work run just before may have switched the timer off or destroyed it.
            std::lock_guard lock(mutex_);
            // The pointer is used only once it is found again in `timers_` under the lock, and the
            // destructor removes it under that same lock.
            if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end() || !timer->enabled_) continue;
            handler = timer->onTimer_;
        }
        RunGuarded(handler);
    }
}

Timer::Timer(EventLoop& loop, std::function<void()> onTimer, unsigned intervalMs)
    : loop_(loop), onTimer_(std::move(onTimer)), interval_(intervalMs) {
    loop_.Add(this);
}

Timer::~Timer() { loop_.Remove(this); }

void Timer::SetEnabled(bool enabled) {
    std::lock_guard lock(loop_.mutex_);
    enabled_ = enabled;
    // Enabling starts the count again; disabling leaves `due_` as it is.
    if (enabled_) Restart();
    // Wakes Run so that it works out its wait again.
    loop_.wake_.notify_all();
}

bool Timer::Enabled() const {
    std::lock_guard lock(loop_.mutex_);
    return enabled_;
}

void Timer::SetInterval(unsigned intervalMs) {
    std::lock_guard lock(loop_.mutex_);
    interval_ = intervalMs;
    if (enabled_) Restart();
    loop_.wake_.notify_all();
}

unsigned Timer::Interval() const {
    std::lock_guard lock(loop_.mutex_);
    return interval_;
}

// Callers hold the loop's lock.
void Timer::Restart() { due_ = EventLoop::Clock::now() + std::chrono::milliseconds(interval_); }

void ProcessMessages() {
    if (EventLoop* loop = mainLoop.load()) loop->ProcessPending();
}

} // namespace platform

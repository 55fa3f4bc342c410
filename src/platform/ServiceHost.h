#pragma once
// The service application: the program runs as a Linux service in the foreground under
// systemd. Stop (SIGTERM, SIGINT), pause (SIGUSR1) and continue (SIGUSR2) arrive on a
// service-control thread, which also runs the start handler (SIGHUP is taken there and
// ignored); the main thread runs the event loop that carries the service's timer and all
// the work its ticks start. A start handler hands its long work to that loop, so that
// the control thread takes a stop while it runs.
#include <atomic>
#include <chrono>
#include <string>

#include "platform/EventLoop.h"

namespace platform {

enum class ServiceStatus { Stopped, StartPending, StopPending, Running, ContinuePending, PausePending, Paused };
enum class ServiceControl { Start, Stop, Pause, Continue };

// Base of a service module: its names, its status and the four handlers. Each handler
// gets its done flag already set to true; leaving it true reports the request as done.
class Service {
public:
    // stopTimeout: how long the service manager lets a stop take (systemd's default).
    Service(std::string name, std::string displayName, std::chrono::seconds stopTimeout = std::chrono::seconds(90))
        : name_(std::move(name)), displayName_(std::move(displayName)), stopTimeout_(stopTimeout) {}
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& DisplayName() const { return displayName_; }
    std::chrono::seconds StopTimeout() const { return stopTimeout_; }
    ServiceStatus Status() const { return status_.load(); }

    // Runs after "--install" has written the unit: what the installation adds of its
    // own. False when that failed; `message` says what was done or why not.
    virtual bool ServiceAfterInstall(std::string& message) {
        message.clear();
        return true;
    }

    // Carries out one control request the way the service manager does: the pending
    // status while the handler runs, then the new status when the handler reports it
    // done, else the status before. A request that does not fit the current status is
    // ignored. An exception escaping a handler goes to the application's exception
    // handler and the request counts as the flag says. Returns whether it was done.
    bool Controller(ServiceControl control);

protected:
    virtual void ServiceStart(bool& started) = 0;
    virtual void ServiceStop(bool& stopped) = 0;
    virtual void ServicePause(bool& paused) = 0;
    virtual void ServiceContinue(bool& continued) = 0;

private:
    std::string name_;
    std::string displayName_;
    std::chrono::seconds stopTimeout_;
    std::atomic<ServiceStatus> status_{ServiceStatus::Stopped};
};

class ServiceApplication {
public:
    // Blocks the control signals for the calling thread and every thread created after
    // it, so that only the control thread takes them: create it first thing in main.
    ServiceApplication();
    ServiceApplication(const ServiceApplication&) = delete;
    ServiceApplication& operator=(const ServiceApplication&) = delete;

    EventLoop& Loop() { return loop_; }

    // "--install" writes and enables the service's systemd unit and runs the service's
    // ServiceAfterInstall, "--uninstall" disables and removes the unit; without arguments the service runs until it is stopped. Returns
    // the program's exit code (0 after a stop).
    int Run(int argc, char* argv[], Service& service);

private:
    int RunService(Service& service);

    EventLoop loop_;
};

} // namespace platform

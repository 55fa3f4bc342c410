#pragma once
// The service application: the program runs as a Linux service in the foreground under
// systemd. Stop (SIGTERM, SIGINT), pause (SIGUSR1) and continue (SIGUSR2) arrive on a
// service-control thread, which also runs the start handler; the main thread runs the
// event loop that carries the service's timer and all the work its ticks start.
#include <atomic>
#include <string>

#include "platform/EventLoop.h"

namespace platform {

enum class ServiceStatus { Stopped, StartPending, StopPending, Running, ContinuePending, PausePending, Paused };
enum class ServiceControl { Start, Stop, Pause, Continue };

// Base of a service module: its names, its status and the four handlers. Each handler
// gets its done flag already set to true; leaving it true reports the request as done.
class Service {
public:
    Service(std::string name, std::string displayName)
        : name_(std::move(name)), displayName_(std::move(displayName)) {}
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& DisplayName() const { return displayName_; }
    ServiceStatus Status() const { return status_.load(); }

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

    // "--install" writes and enables the service's systemd unit, "--uninstall" disables
    // and removes it; without arguments the service runs until it is stopped. Returns
    // the program's exit code (0 after a stop).
    int Run(int argc, char* argv[], Service& service);

private:
    int RunService(Service& service);

    EventLoop loop_;
};

} // namespace platform

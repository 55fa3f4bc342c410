#include "platform/ServiceHost.h"

#include <signal.h>

#include <iostream>
#include <thread>

#include "platform/Paths.h"
#include "platform/SystemdUnit.h"

namespace platform {
namespace {

// SIGHUP is taken too, and ignored: the settings are read again at every connect, so
// there is nothing to reload, and a closed terminal must not end the service.
sigset_t ControlSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

} // namespace

bool Service::Controller(ServiceControl control) {
    using S = ServiceStatus;
    struct Transition {
        bool fits;
        S pending, after;
    };
    const S before = status_.load();
    const Transition transition = [&]() -> Transition {
        switch (control) {
        case ServiceControl::Start: return {before == S::Stopped, S::StartPending, S::Running};
        case ServiceControl::Stop: return {before != S::Stopped, S::StopPending, S::Stopped};
        case ServiceControl::Pause: return {before == S::Running, S::PausePending, S::Paused};
        case ServiceControl::Continue: return {before == S::Paused, S::ContinuePending, S::Running};
        }
        return {false, before, before};
    }();
    if (!transition.fits) return false;

    // The pending status comes first, so that a tick ending meanwhile sees the service
    // no longer running.
    status_ = transition.pending;
    bool done = true;
    try {
        switch (control) {
        case ServiceControl::Start: ServiceStart(done); break;
        case ServiceControl::Stop: ServiceStop(done); break;
        case ServiceControl::Pause: ServicePause(done); break;
        case ServiceControl::Continue: ServiceContinue(done); break;
        }
    } catch (...) {
        // As the service manager does: the failure is reported, the request keeps the
        // flag the handler left, and the control thread goes on taking requests.
        HandleApplicationException();
    }
    // A start that is not done leaves the service stopped; any other request not done
    // leaves it as it was.
    status_ = done ? transition.after : control == ServiceControl::Start ? S::Stopped : before;
    return done;
}

ServiceApplication::ServiceApplication() {
    const sigset_t signals = ControlSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A peer that hangs up while we write (HTTP, SMTP) is an error of that request,
    // never the end of the service.
    signal(SIGPIPE, SIG_IGN);
}

int ServiceApplication::Run(int argc, char* argv[], Service& service) {
    const std::string option = argc > 1 ? argv[1] : "";
    if (argc > 2 || (!option.empty() && option != "--install" && option != "--uninstall")) {
        std::cerr << "Usage: " << (argc > 0 ? argv[0] : "service") << " [--install | --uninstall]\n"
                  << "Without arguments the service " << service.Name() << " runs in the foreground.\n";
        return 2;
    }
    if (option.empty()) return RunService(service);

    std::string message;
    bool done = false;
    if (option == "--install") {
        done = InstallSystemdUnit({service.Name(), service.DisplayName(), ExecutablePath(),
                                   static_cast<int>(service.StopTimeout().count()), DriveMappings()},
                                  message);
        std::string installation;
        done = service.ServiceAfterInstall(installation) && done;
        message += installation;
    } else {
        done = UninstallSystemdUnit(service.Name(), message);
    }
    (done ? std::cout : std::cerr) << message;
    return done ? 0 : 1;
}

int ServiceApplication::RunService(Service& service) {
    bool started = false;
    std::thread control([&] {
        // The start handler hands long work to the loop, so that a stop that comes
        // meanwhile is taken at once; the signals wait, blocked, until sigwait takes them.
        started = service.Controller(ServiceControl::Start);
        const sigset_t signals = ControlSignals();
        while (service.Status() != ServiceStatus::Stopped) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) continue;
            switch (signal) {
            case SIGUSR1: service.Controller(ServiceControl::Pause); break;
            case SIGUSR2: service.Controller(ServiceControl::Continue); break;
            case SIGHUP: break;
            default: service.Controller(ServiceControl::Stop); break;
            }
        }
        loop_.Quit();
    });
    loop_.Run();
    control.join();
    return started ? 0 : 1;
}

} // namespace platform

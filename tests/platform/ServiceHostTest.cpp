/*
 * Checks how a Service's Controller turns a control request into a call of the matching handler,
 * moves the status through a pending state while the handler runs, and settles it by the flag the
 * handler leaves. RecordingService stands in for a real service. Each of its handlers checks that
 * the flag arrives true, records the status it saw, writes back the configured done value and can
 * then throw. The tests call Controller directly and compare its return value, the statuses
 * recorded and the status afterwards.
 */
#include "platform/ServiceHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Records the status each handler saw and answers with the done flag it is given.
class RecordingService : public Service {
public:
    RecordingService() : Service("Recording", "Recording service") {}
    // Value every handler writes into its flag; false means the request did not complete, so
    // Controller returns false and the status goes back to what it was before.
    bool done = true;
    // When set, the handler throws only after writing its flag, so the outcome still follows done.
    bool fail = false;
    // One entry per handler run, so an empty vector shows that Controller ignored the request.
    std::vector<ServiceStatus> seen;

protected:
    void ServiceStart(bool& flag) override { Handle(flag); }
    void ServiceStop(bool& flag) override { Handle(flag); }
    void ServicePause(bool& flag) override { Handle(flag); }
    void ServiceContinue(bool& flag) override { Handle(flag); }

private:
    // The status is recorded before the flag changes, and the throw comes last, so the flag is
    // already written when the exception leaves.
    void Handle(bool& flag) {
        EXPECT_TRUE(flag);
        seen.push_back(Status());
        flag = done;
        if (fail) throw std::runtime_error("handler failed");
    }
};

} // namespace

TEST(ServiceController, MovesThroughPendingStatesAndIgnoresRequestsThatDoNotFit) {
    using S = ServiceStatus;
    using C = ServiceControl;
    // For each step: the request, the handler's answer, whether the request fits the current
    // status, the status the handler sees while it runs, and the status Controller leaves.
    struct Step { C control; bool done; bool accepted; S pending; S after; };
    const Step steps[] = {
        {C::Pause, true, false, S::Stopped, S::Stopped},           // not running yet
        {C::Start, true, true, S::StartPending, S::Running},
        {C::Start, true, false, S::Running, S::Running},
        {C::Continue, true, false, S::Running, S::Running},         // not paused
        {C::Pause, false, true, S::PausePending, S::Running},       // handler refused
        {C::Pause, true, true, S::PausePending, S::Paused},
        {C::Continue, false, true, S::ContinuePending, S::Paused},
        {C::Continue, true, true, S::ContinuePending, S::Running},
        {C::Stop, false, true, S::StopPending, S::Running},
        {C::Pause, true, true, S::PausePending, S::Paused},
        {C::Stop, true, true, S::StopPending, S::Stopped},           // a paused service stops too
        {C::Stop, true, false, S::Stopped, S::Stopped},
    };
    RecordingService service;
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(n++);
        service.done = step.done;
        // Cleared so that each step's record holds only this request's handler calls.
        service.seen.clear();
        // Only an accepted request whose handler reported done returns true; for example, the
        // first Pause after Start is accepted but not done, so it returns false and the status
        // falls back to Running.
        EXPECT_EQ(service.Controller(step.control), step.accepted && step.done);
        EXPECT_EQ(service.seen, step.accepted ? std::vector<S>{step.pending} : std::vector<S>{});
        EXPECT_EQ(service.Status(), step.after);
    }
}

TEST(ServiceController, AStartNotDoneLeavesTheServiceStopped) {
    RecordingService service;
    service.done = false;
    // A refused start falls back to Stopped rather than staying in StartPending.
    EXPECT_FALSE(service.Controller(ServiceControl::Start));
    EXPECT_EQ(service.Status(), ServiceStatus::Stopped);
}

TEST(ServiceController, AnExceptionOfAHandlerGoesToTheApplicationHandlerAndTheFlagDecides) {
    std::vector<std::string> reported;
    // Collects what() of each exception that leaves a handler; Controller still returns according
    // to the flag the handler wrote before throwing.
    SetApplicationExceptionHandler([&](const std::exception& e) { reported.emplace_back(e.what()); });
    RecordingService service;
    service.fail = true;
    EXPECT_TRUE(service.Controller(ServiceControl::Start));
    EXPECT_EQ(service.Status(), ServiceStatus::Running);
    service.done = false;
    EXPECT_FALSE(service.Controller(ServiceControl::Pause));
    EXPECT_EQ(service.Status(), ServiceStatus::Running);
    // Reset to an empty handler so that no later call writes into this test's local vector after
    // it goes out of scope.
    SetApplicationExceptionHandler({});
    EXPECT_EQ(reported, (std::vector<std::string>{"handler failed", "handler failed"}));
}

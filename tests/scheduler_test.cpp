// The run's scheduler on a back-end of the test's own: what it asks of a back-end, and where.
#include "run/scheduler.h"

#include <console/graphics.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/core.h"
#include "hosts/backend.h"
#include "run/run_controls.h"
#include "run/run_inputs.h"

namespace {

using console::detail::ServicePoint;

// A display whose clock moves on 50 us at every reading, which notes the service point of every
// pump, presentation and hold it is asked for; a pause ends at its first wait for an event.
class NotingBackend final : public console::Backend {
public:
    NotingBackend(bool suspends_at_work, console::RunControls& controls)
        : Backend(Traits(suspends_at_work)), controls_(controls) {}

    std::optional<ServicePoint> where;  // of the turn in progress
    std::vector<ServicePoint> pumps, holds, presents;

    std::int64_t Now() override { return now_ += 50'000; }
    void Pump(std::int64_t timeout_ns) override {
        pumps.push_back(*where);
        if (timeout_ns == kUntilEvent)
            controls_.SetPaused(false);
    }
    console::ShownFrame Present(std::int64_t, std::string_view) override {
        presents.push_back(where.value_or(ServicePoint::Library));
        return {};
    }
    void Held(bool held, std::int64_t) override {
        if (held)
            holds.push_back(*where);
    }

private:
    static console::BackendTraits Traits(bool suspends_at_work) {
        console::BackendTraits traits;
        traits.service_interval_ns = 500'000;
        traits.takes_input = true;
        traits.suspends_at_work = suspends_at_work;
        traits.pump_interval_ns = 8'000'000;
        traits.idle_sleep_ns = 4'000'000;
        traits.longest_wait_ns = 100'000'000;
        return traits;
    }

    console::RunControls& controls_;
    std::int64_t now_ = 0;
};

// A pause asked for while the program only plots, then a line: a back-end that cannot suspend
// at a Work point is never pumped, held or shown there; its turn is asked for (the wanted flag)
// and comes at the line. One that can is held where the pause finds the program.
TEST(Scheduler, NothingSuspendsAtAWorkPointOfABackEndThatCannot) {
    struct Case {
        bool suspends_at_work;
        ServicePoint held_at;
    };
    for (const Case c : {Case{false, ServicePoint::Library}, Case{true, ServicePoint::Work}}) {
        SCOPED_TRACE(c.suspends_at_work ? "can suspend at work" : "cannot suspend at work");
        console::HostOptions options;
        console::RunInputs inputs(options, false);
        console::RunControls controls(console::kFullSpeed, false);
        console::RunObservers observers;
        NotingBackend backend(c.suspends_at_work, controls);
        observers.service = [&](ServicePoint where) { backend.where = where; };
        console::Scheduler scheduler(backend, inputs, controls, nullptr, observers);

        console::detail::ResetConsole();
        const console::detail::DispatcherScope dispatching(scheduler);
        scheduler.Start();
        console::SetScreenMode(13);
        controls.SetPaused(true);
        backend.where = ServicePoint::Work;
        for (int i = 0; i < 200'000; ++i)
            console::PlotPoint(static_cast<float>(i % 320), 10);
        if (!c.suspends_at_work) {
            EXPECT_TRUE(console::detail::g_fast_path.service.wanted);
        }
        console::DrawLine(0, 0, 10, 10, 3);

        ASSERT_FALSE(backend.holds.empty());
        EXPECT_EQ(backend.holds.front(), c.held_at);
        EXPECT_FALSE(controls.paused());
        if (!c.suspends_at_work) {
            EXPECT_FALSE(backend.pumps.empty());
            for (const std::vector<ServicePoint>* asked : {&backend.pumps, &backend.holds, &backend.presents})
                for (const ServicePoint where : *asked)
                    EXPECT_NE(where, ServicePoint::Work);
        }
    }
}

}  // namespace

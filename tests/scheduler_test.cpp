// The run's scheduler on a back-end of the test's own: what it asks of a back-end, and where.
#include "run/scheduler.h"

#include <console/graphics.h>
#include <console/text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/core.h"
#include "hosts/backend.h"
#include "run/journal.h"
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
        pumps.push_back(where.value_or(ServicePoint::Library));
        if (timeout_ns == kUntilEvent)
            controls_.SetPaused(false);
        else if (timeout_ns > 0)
            now_ += timeout_ns;  // a wait takes its time
    }
    console::ShownFrame Present(std::int64_t, std::string_view) override {
        presents.push_back(where.value_or(ServicePoint::Library));
        return {};
    }
    void Held(bool held, std::int64_t) override {
        if (held)
            holds.push_back(where.value_or(ServicePoint::Library));
    }
    std::int64_t now() const { return now_; }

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

// A step goes on to the next key poll, or to the next whole hundred of them, and pauses there.
TEST(RunControls, AStepGoesOnToTheNextPollOrHundred) {
    struct Case {
        std::uint64_t from;
        bool by_hundred;
        std::uint64_t to;
    };
    const Case cases[] = {{0, false, 1},
                          {41, false, 42},
                          {0, true, 100},
                          {99, true, 100},
                          {100, true, 200},
                          {120, true, 200},
                          {1'234'567, true, 1'234'600}};
    for (const Case& c : cases) {
        console::RunControls controls(console::kFullSpeed, false);
        controls.SetPaused(true);
        controls.Step(c.from, c.by_hundred, false);
        EXPECT_EQ(controls.pause_at(), c.to) << c.from;
        EXPECT_FALSE(controls.paused()) << "it goes on to get there";
        EXPECT_FALSE(controls.seeking());
        controls.ReachPauseAt();
        EXPECT_TRUE(controls.paused());
        EXPECT_EQ(controls.pause_at(), console::RunControls::kNoPauseAt);
    }
}

// A replay in a display takes the keys of its journal no earlier than the recorded run took
// them: a key that came 2 s into the run, with 1000 polls before it, comes 2 s into the replay;
// one that seeks a pause goes there without holding, and takes up the journal's pace there.
TEST(Scheduler, AReplayKeepsToItsJournalsPace) {
    for (const bool seek : {false, true}) {
        SCOPED_TRACE(seek ? "seeking a pause" : "at the journal's pace");
        console::Journal journal;
        journal.program = "vortelis";
        console::JournalEvent time;
        time.kind = console::JournalEvent::Kind::Time;
        time.ops = 1000;
        time.ms = 2000;
        console::JournalEvent key;
        key.kind = console::JournalEvent::Kind::Key;
        key.ops = 1000;
        key.key = 'x';
        journal.events = {time, key};
        journal.end = console::JournalEnd{1000, 0};
        console::HostOptions options;
        options.replay_path = "replayed.journal";
        console::RunInputs inputs(options, false);
        inputs.journal().Replay(journal);
        console::RunControls controls(console::kFullSpeed, true);
        if (seek)
            controls.PauseAt(900, true);
        console::RunObservers observers;
        NotingBackend backend(true, controls);
        console::Scheduler scheduler(backend, inputs, controls, nullptr, observers);
        console::detail::ResetConsole();
        const console::detail::DispatcherScope dispatching(scheduler);
        inputs.journal().Activate();
        scheduler.Start();
        const std::int64_t start = backend.now();
        ASSERT_TRUE(scheduler.journal_paced());
        std::int64_t at_900 = -1;
        while (console::PollKey().empty())
            if (console::detail::EmptyPolls() == 900)
                at_900 = backend.now() - start;
        const double took_s = static_cast<double>(backend.now() - start) * 1e-9;
        // The poll at the key's count takes it.
        EXPECT_EQ(console::detail::EmptyPolls(), 999u);
        if (!seek) {
            EXPECT_GE(took_s, 2.0);
            EXPECT_LT(took_s, 2.1);
        } else {
            // There at once, paused (the pause ends at the back-end's first wait), then on at the
            // journal's pace from there: the last 100 polls take a tenth of 2 s.
            EXPECT_LT(at_900, 100'000'000);
            EXPECT_GE(took_s, 0.2);
            EXPECT_LT(took_s, 0.5);
            EXPECT_FALSE(backend.holds.empty());
        }
        inputs.journal().Detach();
    }
}

// A back-end without a display whose clock is the program's work: every unit the program has
// spent took cost_ns.
class WorkClockBackend final : public console::Backend {
public:
    explicit WorkClockBackend(std::int64_t cost_ns) : Backend({}), cost_ns_(cost_ns) {}
    std::int64_t Now() override {
        return 1 + static_cast<std::int64_t>(console::detail::OperationsDone()) * cost_ns_;
    }
    void Pump(std::int64_t) override {}

private:
    std::int64_t cost_ns_;
};

// Without a display the turns, where a signal is taken, come about every 10 ms of the program's
// time whatever its units cost (a line of text at 640x480 takes microseconds, a point
// nanoseconds), and a fast loop meets one only every 2^20 units, a few milliseconds.
TEST(Scheduler, WithoutADisplayTurnsComeEveryFewMillisecondsWhateverAUnitCosts) {
    struct Case {
        std::int64_t cost_ns;
        std::uint64_t shortest_gap, longest_gap;  // units between turns, once the pace is found
    };
    const Case cases[] = {
        {5'000, 1'000, 2'100},                                      // 5 to 10.5 ms
        {5, std::uint64_t{1} << 20, (std::uint64_t{1} << 20) + 1},  // the largest budget
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cost_ns);
        console::HostOptions options;
        console::RunInputs inputs(options, false);
        console::RunControls controls(console::kFullSpeed, false);
        console::RunObservers observers;
        std::vector<std::uint64_t> turns;
        observers.service = [&](ServicePoint) { turns.push_back(console::detail::OperationsDone()); };
        WorkClockBackend backend(c.cost_ns);
        console::Scheduler scheduler(backend, inputs, controls, nullptr, observers);

        console::detail::ResetConsole();
        const console::detail::DispatcherScope dispatching(scheduler);
        scheduler.Start();
        console::SetScreenMode(13);
        for (int i = 0; i < 30'000'000; ++i)
            console::PlotPoint(static_cast<float>(i % 320), 10);
        // The first turns find the pace: the budget grows from 1024 units, doubling at most.
        ASSERT_GT(turns.size(), 20u);
        std::uint64_t shortest = ~std::uint64_t{0}, longest = 0;
        for (std::size_t i = 20; i < turns.size(); ++i) {
            shortest = std::min(shortest, turns[i] - turns[i - 1]);
            longest = std::max(longest, turns[i] - turns[i - 1]);
        }
        EXPECT_GE(shortest, c.shortest_gap);
        EXPECT_LE(longest, c.longest_gap);
    }
}

}  // namespace

// The journal parser: any text is either parsed or refused with one line "line N: ..." naming
// a line of the text, in printable ASCII. A parsed journal, written out again line for line,
// parses to the same journal; fed event by event through the writer (which joins readings
// into runs), it parses to the same readings, keys and times, and checkpoints on the way leave
// the journal so far each time and change nothing of the end. Replayed by a host that is called
// only where the replay's budgets say, and that waits for a key where a key came into a wait,
// every key comes at its own count and every reading at its (also at the largest count), and
// the end is judged as the journal's end line says.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "run/journal.h"

namespace {

using console::Journal;
using console::JournalEvent;
using console::JournalReplay;

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckRefusal(std::string_view text, const std::string& error) {
    std::size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    Check(error.rfind("line ", 0) == 0);
    std::size_t i = 5, line = 0;
    while (i < error.size() && error[i] >= '0' && error[i] <= '9' && line <= lines + 1)
        line = line * 10 + static_cast<std::size_t>(error[i++] - '0');
    Check(i > 5 && error.compare(i, 2, ": ") == 0 && line >= 1 && line <= lines + 1);
    for (const char c : error)
        Check(c >= 32 && c <= 126);
}

// The readings and keys one by one, as a run met them.
struct Input {
    bool key;
    std::uint64_t ops;
    std::uint64_t value;  // a reading's bits, or the key
};
constexpr std::uint64_t kMostInputs = 4096;

bool Expand(const Journal& journal, std::vector<Input>& inputs) {
    std::uint64_t total = 0;
    for (const JournalEvent& event : journal.events) {
        total += event.pace() ? 1 : event.count;
        if (total > kMostInputs)
            return false;
    }
    for (const JournalEvent& event : journal.events) {
        if (event.pace())
            continue;
        if (event.kind == JournalEvent::Kind::Key) {
            inputs.push_back({true, event.ops, event.key});
            continue;
        }
        std::uint64_t bits;
        std::memcpy(&bits, &event.clock, sizeof bits);
        for (std::uint64_t n = 0; n < event.count; ++n)
            inputs.push_back({false, event.ops + n * event.stride, bits});
    }
    return true;
}

bool Same(const std::vector<Input>& a, const std::vector<Input>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].ops != b[i].ops || a[i].value != b[i].value)
            return false;
    return true;
}

// The times and waits, in order.
std::vector<JournalEvent> Times(const Journal& journal) {
    std::vector<JournalEvent> times;
    for (const JournalEvent& event : journal.events)
        if (event.pace())
            times.push_back(event);
    return times;
}

// Writes the inputs, the times before the inputs that follow them in the text, and the
// journal's end; with checkpoints every `every` inputs (0: none), each of which must leave a
// journal of the inputs so far, cut at the checkpoint's count.
std::string Written(const Journal& journal, const std::vector<Input>& inputs, std::size_t every) {
    console::JournalWriter writer(journal.program);
    const std::vector<JournalEvent> times = Times(journal);
    std::size_t next_time = 0, inputs_before = 0;
    std::vector<std::size_t> time_after;  // the inputs before each time
    for (const JournalEvent& event : journal.events) {
        if (event.pace())
            time_after.push_back(inputs_before);
        else
            inputs_before += event.kind == JournalEvent::Kind::Key ? 1 : event.count;
    }
    const auto put_times = [&](std::size_t done) {
        for (; next_time < times.size() && time_after[next_time] <= done; ++next_time)
            writer.Time(times[next_time].ops, times[next_time].ms,
                        times[next_time].kind == JournalEvent::Kind::Wait);
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        put_times(i);
        const Input& input = inputs[i];
        if (input.key) {
            writer.Key(input.ops, static_cast<console::detail::KeyCode>(input.value));
        } else {
            double value;
            std::memcpy(&value, &input.value, sizeof value);
            writer.Clock(input.ops, value);
        }
        if (every == 0 || i % every != 0)
            continue;
        Check(writer.Checkpoint(input.ops));
        Journal so_far;
        std::string error;
        Check(console::ParseJournal(writer.text(), so_far, error));
        std::vector<Input> written;
        Check(Expand(so_far, written) && written.size() == i + 1 &&
              Same(written, std::vector<Input>(inputs.begin(), inputs.begin() + static_cast<long>(i) + 1)));
        Check(!so_far.end && so_far.cut == input.ops);
    }
    put_times(inputs.size());
    if (journal.end)
        Check(writer.End(journal.end->ops, journal.end->status, journal.end->stopped));
    else if (journal.cut)
        Check(writer.Checkpoint(*journal.cut));
    else
        Check(writer.Flush());
    return writer.text();
}

void CheckWriter(const Journal& journal, const std::vector<Input>& inputs, std::size_t every) {
    const std::string text = Written(journal, inputs, 0);
    Journal again;
    std::string error;
    Check(console::ParseJournal(text, again, error));
    std::vector<Input> written;
    Check(Expand(again, written) && Same(inputs, written));
    Check(again.program == journal.program && again.end == journal.end && again.cut == journal.cut);
    Check(Times(again) == Times(journal));
    // Checkpoints on the way change nothing of a journal that ends (a cut journal's last one
    // may hold a run of readings that later readings would have continued).
    if (every != 0 && !journal.cut)
        Check(Written(journal, inputs, every) == text);
}

// A host called at the counts the replay's budgets give, and at every reading.
void CheckReplay(const Journal& journal, const std::vector<Input>& inputs, std::int64_t most) {
    // Keys and readings at one count may come in either order: a replay gives the keys at the
    // service point, which comes before the reading of the same unit.
    std::vector<Input> keys, readings;
    for (const Input& input : inputs)
        (input.key ? keys : readings).push_back(input);
    JournalReplay replay(journal);
    std::size_t next_key = 0, next_reading = 0;
    std::uint64_t now = 0;
    for (;;) {
        if (replay.Passed(now))
            break;
        for (const console::detail::KeyCode key : replay.TakeKeysDue(now)) {
            // A key recorded before now would come late.
            Check(next_key < keys.size() && keys[next_key].ops == now && keys[next_key].value == key);
            ++next_key;
        }
        // Keys that came into a wait at now come when the program waits there, one such key at
        // a wait (with any other keys due behind it).
        while (replay.NextWaitKeyNs(now)) {
            const std::span<const console::detail::KeyCode> given = replay.TakeKeysDue(now, true);
            Check(!given.empty());
            for (const console::detail::KeyCode key : given) {
                Check(next_key < keys.size() && keys[next_key].ops == now && keys[next_key].value == key);
                ++next_key;
            }
        }
        Check(!replay.NextKeyOps() || *replay.NextKeyOps() > now);
        const std::int64_t budget = replay.Budget(now, most);
        Check(budget >= 0 && budget <= most);
        // The readings up to the next call; one at the call's own count comes after it. At the
        // largest count no call follows, and the readings there come now.
        const bool last = now == std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t call = last ? now : now + static_cast<std::uint64_t>(budget) + 1;
        while (next_reading < readings.size() && (last || readings[next_reading].ops < call)) {
            double value = -1;
            std::string message;
            Check(replay.TakeClock(readings[next_reading].ops, value, message) == JournalReplay::Outcome::Go);
            Check(std::memcmp(&value, &readings[next_reading].value, sizeof value) == 0);
            ++next_reading;
        }
        if (last)
            break;
        now = call;
    }
    Check(next_key == keys.size() && next_reading == readings.size());
    Check(now == std::numeric_limits<std::uint64_t>::max() || now == journal.EndOps() + 1);
    // At the journal's end: a program that ends itself there matches a journal whose program did
    // (or one cut short); a run that goes on matches a stop there, or ends a journal cut short.
    std::string message;
    const bool stopped = journal.end && journal.end->stopped;
    const int status = journal.end ? journal.end->status : 0;
    Check(replay.Ended(journal.EndOps(), status, message) ==
          (stopped ? JournalReplay::Outcome::Mismatch : JournalReplay::Outcome::Go));
    Check(replay.AtEnd(message) ==
          (journal.end && !stopped ? JournalReplay::Outcome::Mismatch : JournalReplay::Outcome::JournalEnds));
    double value;
    Check(replay.TakeClock(journal.EndOps(), value, message) ==
          (journal.end ? JournalReplay::Outcome::Mismatch : JournalReplay::Outcome::JournalEnds));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Journal journal;
    std::string error;
    if (!console::ParseJournal(text, journal, error)) {
        CheckRefusal(text, error);
        return 0;
    }
    Check(!journal.program.empty());
    Journal again;
    Check(console::ParseJournal(console::FormatJournal(journal), again, error) && again == journal);
    std::vector<Input> inputs;
    if (!Expand(journal, inputs))
        return 0;
    // A handful of checkpoints, each parsed, whatever the length.
    CheckWriter(journal, inputs, 1 + inputs.size() / (1 + size % 16));
    // Small budgets where the journal is short enough to walk through unit by unit.
    const std::int64_t most = journal.EndOps() < 10000 ? 1 + static_cast<std::int64_t>(size % 7)
                                                       : std::numeric_limits<std::int64_t>::max();
    CheckReplay(journal, inputs, most);
    return 0;
}

// Runs the format_number target's checks over every single bit pattern (or a range of them),
// outside libFuzzer and without instrumentation, on several threads. A failed check stops the
// process with a trap; the handler first names the pattern that thread was checking.
//
//   format_number_exhaustive [threads [first [last]]]   (patterns first..last, inclusive, hex)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

thread_local std::uint32_t t_pattern = 0;

void OnTrap(int signal) {
    // Only async-signal-safe calls here.
    char line[] = "format_number check failed for bit pattern 0x00000000\n";
    const std::size_t digits = std::strlen("format_number check failed for bit pattern 0x");
    for (int i = 0; i < 8; ++i)
        line[digits + i] = "0123456789abcdef"[(t_pattern >> (28 - 4 * i)) & 0xF];
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line, sizeof line - 1);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10))
                                      : std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 16) : 0;
    const std::uint64_t last = argc > 3 ? std::strtoull(argv[3], nullptr, 16) : 0xFFFFFFFFu;
    if (threads == 0 || last > 0xFFFFFFFFu || first > last) {
        std::fprintf(stderr, "usage: %s [threads [first [last]]]  (bit patterns in hex)\n", argv[0]);
        return 2;
    }
    std::signal(SIGILL, OnTrap);
    std::signal(SIGTRAP, OnTrap);

    // Blocks of 2^20 patterns handed out in order; progress after every 2^28.
    constexpr std::uint64_t kBlock = 1u << 20;
    std::atomic<std::uint64_t> next{first};
    std::atomic<std::uint64_t> done{0};
    const std::uint64_t total = last - first + 1;
    auto work = [&] {
        for (;;) {
            const std::uint64_t start = next.fetch_add(kBlock);
            if (start > last)
                return;
            const std::uint64_t end = std::min(last, start + kBlock - 1);
            for (std::uint64_t p = start; p <= end; ++p) {
                t_pattern = static_cast<std::uint32_t>(p);
                std::uint8_t bytes[4];
                std::memcpy(bytes, &t_pattern, 4);
                LLVMFuzzerTestOneInput(bytes, 4);
            }
            const std::uint64_t before = done.fetch_add(end - start + 1);
            if ((before + end - start + 1) / (kBlock << 8) != before / (kBlock << 8))
                std::fprintf(stderr, "%llu of %llu patterns checked\n",
                             static_cast<unsigned long long>(before + end - start + 1),
                             static_cast<unsigned long long>(total));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (auto& thread : pool)
        thread.join();
    std::printf("%llu bit patterns (0x%08llx to 0x%08llx) checked, all passed\n",
                static_cast<unsigned long long>(done.load()), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last));
    return 0;
}

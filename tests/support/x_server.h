#pragma once
// A virtual X server for the tests of the window: Xvfb on a display number it chooses itself,
// its screen kept in a file that the tests read, and a program in a window on it, driven with
// xdotool as a user would drive it. Tests that need them skip where Xvfb or xdotool is missing.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace suite_test {

// Whether a tool is on the PATH.
bool OnPath(const char* tool);
// A file's bytes ("" when it cannot be read).
std::string SlurpFile(const std::string& path);

// A folder of the test's own, removed with what is in it.
// Xvfb on a display number it chooses itself, its screen kept in a file.
class XServer {
public:
    static constexpr int kWidth = 1024, kHeight = 768;

    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // Ends the server, as a user's kill does, while its clients are connected.
    void Kill();
    // What a program needs to open its window here. The libraries behind SDL's X11 driver
    // (D-Bus, the GL driver) keep allocations to the end of the process, which a sanitized
    // build would report as leaks; the console's own are looked for by the in-process tests.
    std::vector<std::string> Environment() const;
    // Whether xdotool carried out a command on this display (within 5 s).
    bool XdoDid(const std::string& command) const;
    // xdotool's answer to a command on this display.
    std::string Xdo(const std::string& command) const;
    // The size hints of a window, as xprop says them ("program specified minimum size: 640 by
    // 480", ...).
    std::string SizeHints(const std::string& window) const;
    // What a shell command line writes on its standard output.
    static std::string Output(const std::string& line);
    // The screen as 0xRRGGBB values, from the XWD image Xvfb keeps in its file.
    std::vector<std::uint32_t> Screen() const;

private:
    ScratchFolder fb_;
    pid_t pid_ = -1;
    std::string display_;
};

#define REQUIRE_XVFB(server)                                                                            \
    if (!suite_test::OnPath("Xvfb") || !suite_test::OnPath("xdotool") || !suite_test::OnPath("xprop"))  \
        GTEST_SKIP() << "needs Xvfb, xdotool and xprop (apt-get install xvfb xauth xdotool x11-utils)"; \
    suite_test::XServer server;                                                                         \
    ASSERT_TRUE(server.ready()) << "Xvfb did not start"

struct Geometry {
    int x = -1, y = -1, w = 0, h = 0;
};

// A program in a window on the server, started in its own folder.
class WindowProgram {
public:
    // Starts the program and waits (up to 30 s) for its window to show and take the focus;
    // environment: variables for the program beyond the server's.
    WindowProgram(const XServer& server, const ScratchFolder& folder, const std::string& name,
                  const std::vector<std::string>& args, const std::vector<std::string>& environment = {},
                  const StartOptions& start = {});

    // Whether the window was found; else why not, for the test's message.
    bool has_window() const { return !window_.empty(); }
    const std::string& missing() const { return missing_; }
    const std::string& window() const { return window_; }
    void Keys(const std::string& keys) const;
    void Type(const std::string& text, int delay_ms = 40) const;
    // Whether the program's window is gone within `seconds` (the program has ended).
    bool Gone(int seconds) const;
    std::string Title() const;
    // The title once it begins with `start` (the window may show before its title is set),
    // asked `tries` times 50 ms apart.
    std::string TitleOnce(const std::string& start, int tries = 40) const;
    // The position a paused run's title gives ("vortelis - paused at frame 1,234"), once it
    // says the run is paused at something else than `not_at`; -1 when it does not within 5 s.
    long PausedAt(long not_at = -1) const;
    Geometry Where() const;
    // Alt+S, then the new file's name once it is there ("" after 5 s without one).
    std::string Snapshot() const;
    IndexedImage Read(const std::string& name) const;
    ProcessRun End(int signal_number = 0);
    RunningBinary& run() { return run_; }

private:
    const XServer& server_;
    const ScratchFolder& folder_;
    std::string name_;
    RunningBinary run_;
    std::string window_;
    std::string missing_;
};

}  // namespace suite_test

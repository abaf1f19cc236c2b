/*
 * Starts an Xvfb server as a child process, learns its display number through a pipe and reads its
 * screen from the file it keeps, then runs a program as a client of that server. Questions and
 * keystrokes for the window go out as shell lines that run xdotool, so an empty answer stands for
 * any failure, a server already ended included. The window's id, found once in the constructor, is
 * what the title and geometry queries rely on, and the keys rely on the focus taken there. What
 * happens later is awaited by asking again after short sleeps. A WindowProgram keeps references to
 * its server and folder, so both must outlive it.
 */
#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/argv.h"

extern char** environ;

namespace suite_test {

using namespace std::chrono_literals;

// The name goes into the shell line unquoted, so it must be a plain word.
bool OnPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string SlurpFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

XServer::XServer() {
    int fds[2];
    // Returning here leaves display_ empty, so ready() is false, and pid_ at -1, so Kill does
    // nothing.
    if (pipe(fds) != 0)
        return;
    // The child inherits the write end under the same number, since pipe() sets no close-on-exec
    // flag; that number is what -displayfd is given.
    const std::string fd = std::to_string(fds[1]);
    // -noreset: a server that resets as its last client leaves refuses the next program for
    // that moment.
    std::vector<std::string> args{"Xvfb",   "-displayfd", fd,          "-screen", "0",       "1024x768x24",
                                  "-fbdir", fb_.path,     "-nolisten", "tcp",     "-noreset"};
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // posix_spawnp may leave pid_ unspecified on failure; -1 keeps Kill from signalling a process
    // that is not ours.
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that dies early shows as end of
    // file: read returns 0 and the loop below stops at once instead of waiting out the poll.
    close(fds[1]);
    // The display number, once the server is ready for clients.
    pollfd ready{fds[0], POLLIN, 0};
    std::string number;
    char c;
    // Reads a byte at a time up to the newline, so "99\n" gives ":99". The 10 s limit applies to
    // each byte, not to the whole number.
    while (pid_ > 0 && poll(&ready, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

// The server is reaped before the members go, so fb_ is removed only after Xvfb has stopped using
// it.
XServer::~XServer() {
    Kill();
}

// Waits without a limit for the server to end. Setting pid_ to -1 makes a second call, such as the
// destructor's, do nothing; display_ stays, so ready() remains true afterwards.
void XServer::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// detect_leaks=0 goes after the caller's own options so that it has the last word: "a=1" becomes
// "a=1:detect_leaks=0", while an unset or empty variable adds no colon.
std::vector<std::string> XServer::Environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {
        "DISPLAY=" + display_, "SDL_VIDEODRIVER=x11",
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0"};
}

// A command stopped by timeout exits with a nonzero status and so counts as not done; "windowfocus
// --sync" could otherwise wait forever.
bool XServer::XdoDid(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " timeout 5 xdotool " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

std::string XServer::SizeHints(const std::string& window) const {
    return Output("DISPLAY=" + display_ + " xprop -id " + window + " WM_NORMAL_HINTS 2>/dev/null");
}

std::string XServer::Xdo(const std::string& command) const {
    return Output("DISPLAY=" + display_ + " xdotool " + command + " 2>/dev/null");
}

// Reads until the command closes its output, in pieces of up to 255 characters, and drops its exit
// status.
std::string XServer::Output(const std::string& line) {
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::vector<std::uint32_t> XServer::Screen() const {
    const std::string xwd = SlurpFile(fb_.path + "/Xvfb_screen0");
    // Header fields are 32-bit big-endian numbers whatever the byte order of the pixels. The size
    // check below must come before the first call, as this does no checking.
    const auto field = [&](int i) {
        const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + i * 4;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    };
    std::vector<std::uint32_t> screen;
    if (xwd.size() < 100)
        return screen;
    const std::uint32_t header = field(0), width = field(4), height = field(5), lsb_first = field(7) == 0,
                        bits = field(11), line = field(12), colours = field(19);
    // The colour table, 12 bytes an entry, lies between header and pixels: a header of 160 bytes
    // with 256 colours puts the first pixel at 160 + 3072 = 3232.
    const std::size_t data = header + colours * 12u;
    if (bits != 32 || width != kWidth || height != kHeight || xwd.size() < data + line * height)
        return screen;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(xwd.data()) + data + y * line + x * 4;
            // Bytes 33 22 11 00 (hex) with the low byte first and 00 11 22 33 with the high byte
            // first both give 0x112233.
            const std::uint32_t v = lsb_first ? (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                                              : (std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
            screen.push_back(v & 0xFFFFFF);
        }
    return screen;
}

namespace {

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

WindowProgram::WindowProgram(const XServer& server, const ScratchFolder& folder, const std::string& name,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& environment, const StartOptions& start)
    : server_(server),
      folder_(folder),
      name_(name),
      run_(name + "/" + name, args, start, {Joined(server.Environment(), environment), folder.path}) {
    // The window once it is shown, takes the keyboard's focus and is still there a moment later:
    // one found while SDL is still setting up may be gone again (a renderer makes the window
    // anew). A loaded machine may take a while to get there.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // missing_ keeps the reason of the latest failed try and is not cleared on success, so
    // has_window() decides, not an empty message.
    while (window_.empty() && std::chrono::steady_clock::now() < deadline) {
        if (!run_.Running()) {
            missing_ = name + " ended before its window was found: " + run_.ErrorsSoFar();
            return;
        }
        const std::string found = server_.Xdo("search --onlyvisible --name '^" + name + "'");
        const std::string id = found.substr(0, found.find('\n'));
        if (id.empty()) {
            missing_ = "no visible window named " + name;
        } else if (server_.XdoDid("windowfocus --sync " + id)) {
            std::this_thread::sleep_for(300ms);
            const std::string again = server_.Xdo("search --onlyvisible --name '^" + name + "'");
            if (again.substr(0, again.find('\n')) == id && server_.XdoDid("windowfocus --sync " + id)) {
                window_ = id;
                break;
            }
            missing_ = "window " + id + " went away";
        } else {
            missing_ = "window " + id + " did not take the focus";
        }
        std::this_thread::sleep_for(100ms);
    }
}

// The keys go to whichever window has the focus, not to window_ by name.
void WindowProgram::Keys(const std::string& keys) const {
    server_.Xdo("key --delay 40 " + keys);
}

// The text stands in single quotes, so it must contain none; "--" lets it begin with a dash.
void WindowProgram::Type(const std::string& text, int delay_ms) const {
    server_.Xdo("type --delay " + std::to_string(delay_ms) + " -- '" + text + "'");
}

bool WindowProgram::Gone(int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
        if (server_.Xdo("search --onlyvisible --name '^" + name_ + "'").empty())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string WindowProgram::Title() const {
    const std::string title = server_.Xdo("getwindowname " + window_);
    return title.substr(0, title.find('\n'));
}

std::string WindowProgram::TitleOnce(const std::string& start, int tries) const {
    std::string title = Title();
    for (int i = 0; i < tries && title.rfind(start, 0) != 0; ++i) {
        std::this_thread::sleep_for(50ms);
        title = Title();
    }
    return title;
}

long WindowProgram::PausedAt(long not_at) const {
    for (int i = 0; i < 100; ++i) {
        const std::string title = Title();
        const std::size_t at = title.find("paused at ");
        if (at != std::string::npos) {
            long n = 0;
            // Skips the word after "paused at " and gathers digits up to the next space, passing
            // over separators: "paused at frame 1,234" gives 1234.
            for (std::size_t j = title.find(' ', at + 10) + 1; j < title.size() && title[j] != ' '; ++j)
                if (title[j] >= '0' && title[j] <= '9')
                    n = n * 10 + (title[j] - '0');
            // A number equal to not_at is taken for the title from before the awaited change, so
            // the loop asks again.
            if (n != not_at)
                return n;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

Geometry WindowProgram::Where() const {
    Geometry g;
    const std::string text = server_.Xdo("getwindowgeometry " + window_);
    // A missing label makes find return npos; clamping it to the text's end lets sscanf see an
    // empty string and leave the defaults.
    std::sscanf(text.c_str() + std::min(text.find("Position:"), text.size()), "Position: %d,%d", &g.x, &g.y);
    std::sscanf(text.c_str() + std::min(text.find("Geometry:"), text.size()), "Geometry: %dx%d", &g.w, &g.h);
    return g;
}

std::string WindowProgram::Snapshot() const {
    // Listed before the key is sent, so that only a file made afterwards can count as the
    // snapshot.
    const std::set<std::string> before = folder_.Files();
    Keys("alt+s");
    for (int i = 0; i < 100; ++i) {
        for (const std::string& name : folder_.Files())
            if (!before.count(name) && name.rfind(name_ + "-", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".png") == 0)
                return name;
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

IndexedImage WindowProgram::Read(const std::string& name) const {
    IndexedImage image;
    EXPECT_TRUE(ReadIndexedPng(folder_.path + "/" + name, image)) << name;
    return image;
}

// With 0 no signal is sent, and the call waits for the program to end by itself.
ProcessRun WindowProgram::End(int signal_number) {
    if (signal_number)
        run_.Signal(signal_number);
    return run_.Wait();
}

}  // namespace suite_test

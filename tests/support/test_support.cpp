/*
 * Runs programs for the tests and collects their status and output: by a direct call in the test
 * process, by a spawn that waits for the end, or by a fork that a test can watch, signal and wait
 * for later. Child processes write to uniquely named files under the build directory, which are
 * read back as text and then deleted. The remaining helpers make and clear scratch folders, read
 * palette PNGs, and turn a program's failure or a screen mismatch into text for an assertion.
 */
#include "support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/argv.h"

extern char** environ;

namespace suite_test {

InProcessRun RunHeadless(const char* name, console::ProgramBody body,
                         const std::vector<std::string>& options) {
    std::vector<std::string> args{name, "--headless"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv = suite_test::ArgvOf(args);
    InProcessRun run;
    // gtest allows one stderr capture at a time, so body must not start its own.
    testing::internal::CaptureStderr();
    // The count comes from args, not argv, whose closing null pointer is not an argument: two
    // options give 4.
    run.status = console::RunProgram(static_cast<int>(args.size()), argv.data(), name, body);
    run.error_output = testing::internal::GetCapturedStderr();
    return run;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only makes up a name. The process id keeps parallel test processes apart and the counter keeps
// calls within one process apart: the third call in process 812 with "stdout" ends in
// test-tmp-812-2-stdout.
std::string TempPath(const std::string& name) {
    static std::atomic<int> counter{0};
    return std::string(SUITE_BINARY_DIR) + "/test-tmp-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + name;
}

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // RemoveAll recurses into what is listed here, so these two entries would lead it back
            // into the folder itself and up into its parent.
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

namespace {
// Works depth first, because rmdir only removes an empty folder.
void RemoveAll(const std::string& folder) {
    for (const std::string& name : Listing(folder)) {
        const std::string inside = folder + "/" + name;
        struct stat info {};
        // lstat does not follow links: a link to a folder is removed as a link, and the folder it
        // points to keeps its contents.
        if (lstat(inside.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            RemoveAll(inside);
        else
            std::remove(inside.c_str());
    }
    rmdir(folder.c_str());
}
}  // namespace

ScratchFolder::ScratchFolder(const std::string& name) : path(TempPath(name)) {
    mkdir(path.c_str(), 0755);
}

ScratchFolder::~ScratchFolder() {
    chmod(path.c_str(), 0755);  // a test may have taken its permissions away
    RemoveAll(path);
}

void ScratchFolder::Write(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is in the file when
    // Write returns. An existing file is replaced.
    std::ofstream(*this / name) << text;
}

// Blocks until the program ends. Its output goes to files, so a long output cannot stall it as a
// full pipe would.
ProcessRun RunBinary(const std::string& relative_path, const std::vector<std::string>& args) {
    const std::string path = std::string(SUITE_BINARY_DIR) + "/" + relative_path;
    const std::string out_path = TempPath("stdout"), err_path = TempPath("stderr");
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = suite_test::ArgvOf(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ProcessRun run;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        // A death by signal follows the shell's convention: signal 11 gives 139.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = Slurp(out_path);
    run.err = Slurp(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return run;
}

// Returns without waiting, so the program may not have started yet; WaitUntilCatching covers that
// gap for tests that send signals. If fork fails, pid_ is -1 and the methods that signal or reap
// do nothing.
RunningBinary::RunningBinary(const std::string& relative_path, const std::vector<std::string>& args,
                             const StartOptions& options, const Surroundings& surroundings)
    : out_path_(TempPath("stdout")), err_path_(TempPath("stderr")) {
    const std::string path = std::string(SUITE_BINARY_DIR) + "/" + relative_path;
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = suite_test::ArgvOf(all);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const std::string& name : options.unset_environment)
            keep = keep && entry.rfind(name + "=", 0) != 0;
        // An inherited variable gives way to the one set here, so no name appears twice. "LANG=C"
        // yields the prefix "LANG=", which drops the inherited LANG but keeps LANGUAGE. Each entry
        // needs its '=', or the prefix would be empty and match everything.
        for (const std::string& set : surroundings.environment)
            keep = keep && entry.rfind(set.substr(0, set.find('=') + 1), 0) != 0;
        if (keep)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), surroundings.environment.begin(), surroundings.environment.end());
    std::vector<char*> envp = suite_test::ArgvOf(environment);
    // Everything the child needs is made before the fork: after it, only calls that are safe
    // in the child of a process that may have threads.
    const long limit = options.file_size_limit;
    const bool limit_signals = options.file_size_signal;
    const std::vector<int> closed = options.closed_descriptors;
    const bool broken_error_pipe = options.broken_error_pipe;
    const char* folder =
        surroundings.working_directory.empty() ? nullptr : surroundings.working_directory.c_str();
    // Negative keeps the current user. Otherwise the number serves as group id too, and the groups
    // change before the user, since afterwards the process would no longer have the right.
    const int user = surroundings.user;
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        if (folder && chdir(folder) != 0)
            _exit(127);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // If the test process itself lacks a standard descriptor, open may return 0, 1 or 2, and
        // that one has to stay open.
        for (const int fd : {in, out, err})
            if (fd > 2)
                close(fd);
        for (const int fd : closed)
            close(fd);
        // With the read end closed, a write to descriptor 2 raises SIGPIPE, or fails with EPIPE if
        // that signal is ignored.
        if (int ends[2]; broken_error_pipe && pipe(ends) == 0) {
            close(ends[0]);
            dup2(ends[1], 2);
            close(ends[1]);
        }
        // Ignored signals and the blocked mask survive execve, so the test runner's settings would
        // otherwise reach the program.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            sigaction(signal_number, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Has to follow the reset above, which would undo SIG_IGN. With the signal ignored, a
        // write past the limit fails with EFBIG; by default the signal ends the program. Zero is a
        // real limit, negative means none.
        if (limit >= 0) {
            struct sigaction ignore {};
            ignore.sa_handler = limit_signals ? SIG_DFL : SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
            const rlimit bytes{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_FSIZE, &bytes);
        }
        // Last, once the files it writes its output to are open.
        if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 ||
                          setuid(static_cast<uid_t>(user)) != 0))
            _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
}

// After Wait pid_ is -1, so a process id that has since been reused is not killed. The output
// files last until here, which lets ErrorsSoFar work after Wait.
RunningBinary::~RunningBinary() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::remove(out_path_.c_str());
    std::remove(err_path_.c_str());
}

// A signal sent before the program installs its handler would take the default action. SigCgt is a
// hexadecimal mask with signal n at bit n - 1: SIGTERM, 15, is 0x4000. Gives up after about ten
// seconds.
bool RunningBinary::WaitUntilCatching(int signal_number) const {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                ((std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool RunningBinary::Running() const {
    if (pid_ <= 0)
        return false;
    // Zeroed because waitid can succeed with no ended child to report; si_pid then stays 0, which
    // means still running.
    siginfo_t info{};
    // WNOWAIT: an ended program stays to be reaped by Wait, with its status.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

std::string RunningBinary::ErrorsSoFar() const {
    return Slurp(err_path_);
}

void RunningBinary::Signal(int signal_number) const {
    // kill with -1 would signal every process the test may reach.
    if (pid_ > 0)
        kill(pid_, signal_number);
}

ProcessRun RunningBinary::Wait() {
    ProcessRun run;
    if (pid_ > 0) {
        int wstatus = 0;
        waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        // The offset of 1000 keeps signals apart from exit statuses, which end at 255: signal 9
        // gives 1009, where RunBinary would give 137.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
    }
    run.out = Slurp(out_path_);
    run.err = Slurp(err_path_);
    return run;
}

bool ReadIndexedPng(const std::string& path, IndexedImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a damaged file ends in false, possibly with
    // image already partly filled.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // No conversion is done: pixels must be palette indices of one byte each, which also makes a
    // row exactly width bytes long.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp palette = nullptr;
    int colours = 0;
    png_get_PLTE(png, info, &palette, &colours);
    image.palette.clear();
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back(palette[i].red);
        image.palette.push_back(palette[i].green);
        image.palette.push_back(palette[i].blue);
    }
    image.pixels.assign(static_cast<std::size_t>(image.width * image.height), 0);
    // The rows point into image.pixels, so libpng fills it directly and it must not be resized
    // before the read ends. At width 640, row 2 starts at byte 1280.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] = image.pixels.data() + static_cast<std::size_t>(y * image.width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// Catches only ProgramEnd; other exceptions pass on to the test.
std::string FailureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const console::ProgramEnd& end) {
        return end.message();
    }
    return "";
}

std::string ScreenDifference(const std::vector<std::uint8_t>& expected,
                             const std::vector<std::uint8_t>& actual) {
    // Turns an index into a position: pixel 1300 is at (20, 2).
    constexpr std::size_t kWidth = 640;
    if (actual.size() != expected.size())
        return "screen has " + std::to_string(actual.size()) + " pixels";
    long count = 0;
    std::string first;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i])
            continue;
        // Only the first mismatch is described; later ones just add to the count.
        if (count++ == 0)
            first = "first at (" + std::to_string(i % kWidth) + ", " + std::to_string(i / kWidth) +
                    "): expected " + std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

}  // namespace suite_test

// The window's own keys (pause, snapshot, recording, speed) on SDL's offscreen driver: what
// each key means, that none of them reaches the program, the files they write into the current
// folder, the title that says what is in force, and the pace of a limited run.
#include <SDL.h>
#include <console/graphics.h>
#include <console/numeric.h>
#include <console/text.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hosts/window/capture_files.h"
#include "hosts/window/window_controls.h"
#include "hosts/window/window_keys.h"
#include "pelloran.h"
#include "run/observers.h"
#include "run/run_program.h"
#include "run/run_texts.h"
#include "support/gif_reader.h"
#include "support/sdl_events.h"
#include "support/test_support.h"
#include "support/window_run.h"

namespace {

using console::window::KeyPress;
using Observers = console::RunObservers;
using Action = KeyPress::Action;

// ---- The keys ---------------------------------------------------------------------------------

TEST(WindowKeys, TheHostsKeysAndTheTextTheyGive) {
    struct Case {
        const char* what;
        SDL_Keycode sym;
        SDL_Scancode scancode;
        Uint16 mod;
        bool repeat;
        Action action;
        bool gives_text;
    };
    constexpr SDL_Keycode kCyrillicZe = 0x437;  // the key of P on a Russian layout
    const Case cases[] = {
        {"Alt+P", SDLK_p, SDL_SCANCODE_P, KMOD_LALT, false, Action::TogglePause, true},
        {"right Alt+P", SDLK_p, SDL_SCANCODE_P, KMOD_RALT, false, Action::TogglePause, true},
        {"Alt+Shift+P", SDLK_p, SDL_SCANCODE_P, KMOD_LALT | KMOD_LSHIFT, false, Action::TogglePause, true},
        {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, false, Action::TogglePause, false},
        {"Alt+S", SDLK_s, SDL_SCANCODE_S, KMOD_LALT, false, Action::Snapshot, true},
        {"Alt+R", SDLK_r, SDL_SCANCODE_R, KMOD_LALT, false, Action::ToggleRecording, true},
        {"Alt+F", SDLK_f, SDL_SCANCODE_F, KMOD_LALT, false, Action::ToggleFit, true},
        {"Alt+Minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LALT, false, Action::HalveSpeed, true},
        {"Alt+keypad minus", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_LALT, false, Action::HalveSpeed,
         true},
        {"Alt+Equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT, false, Action::DoubleSpeed, true},
        {"Alt+Plus", SDLK_PLUS, SDL_SCANCODE_EQUALS, KMOD_LALT | KMOD_LSHIFT, false, Action::DoubleSpeed,
         true},
        {"Alt+keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_LALT, false, Action::DoubleSpeed, true},
        {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, false, Action::FullSpeed, true},
        {"Alt+N", SDLK_n, SDL_SCANCODE_N, KMOD_LALT, false, Action::Step, true},
        {"Shift+Alt+N", SDLK_n, SDL_SCANCODE_N, KMOD_LALT | KMOD_RSHIFT, false, Action::StepHundred, true},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, false, Action::ToggleKeys, false},
        {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, false, Action::ToggleKeys, false},
        {"Alt+keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_LALT | KMOD_NUM, false, Action::FullSpeed, true},
        // A layout without Latin letters: the key in the place of P.
        {"Alt+P on a Cyrillic layout", kCyrillicZe, SDL_SCANCODE_P, KMOD_LALT, false, Action::TogglePause,
         true},
        // On a Latin layout the letter decides, not the place (AZERTY's A is where Q is).
        {"Alt+the key in the place of P, another letter", SDLK_o, SDL_SCANCODE_P, KMOD_LALT, false,
         Action::None, false},
        // Held down, a host key acts once; its repeats still reach no one.
        {"Alt+S held", SDLK_s, SDL_SCANCODE_S, KMOD_LALT, true, Action::HostKeyHeld, true},
        {"Pause held", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, true, Action::HostKeyHeld, false},
        {"F1 held", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, true, Action::HostKeyHeld, false},
        {"Shift+Alt+N held", SDLK_n, SDL_SCANCODE_N, KMOD_LALT | KMOD_LSHIFT, true, Action::HostKeyHeld,
         true},
        // Held down, a step goes on stepping, as a frame advance does.
        {"Alt+N held", SDLK_n, SDL_SCANCODE_N, KMOD_LALT, true, Action::Step, true},
        // Not the host's: without Alt, with Ctrl as well, with AltGr (which types characters),
        // and other letters.
        {"P", SDLK_p, SDL_SCANCODE_P, KMOD_NONE, false, Action::None, false},
        {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, false, Action::None, false},
        {"Ctrl+Alt+S", SDLK_s, SDL_SCANCODE_S, KMOD_LALT | KMOD_LCTRL, false, Action::None, false},
        {"AltGr+0", SDLK_0, SDL_SCANCODE_0, KMOD_RALT | KMOD_MODE, false, Action::None, false},
        {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, false, Action::None, false},
    };
    for (const Case& c : cases) {
        SDL_KeyboardEvent key{};
        key.type = SDL_KEYDOWN;
        key.repeat = c.repeat ? 1 : 0;
        key.keysym.sym = c.sym;
        key.keysym.scancode = c.scancode;
        key.keysym.mod = c.mod;
        const KeyPress press = console::window::MapKeyDown(key);
        EXPECT_EQ(press.action, c.action) << c.what;
        EXPECT_EQ(press.gives_text, c.gives_text) << c.what;
    }
}

TEST(CaptureFiles, NamesCarryTheProgramAndTheLocalTime) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 20;
    local.tm_hour = 15;
    local.tm_min = 30;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    EXPECT_EQ(console::CaptureName("vortelis", when, 1, ".png"), "vortelis-20261220-153000.png");
    EXPECT_EQ(console::CaptureName("vortelis", when, 2, ".png"), "vortelis-20261220-153000-2.png");
    EXPECT_EQ(console::CaptureName("maredune", when + 61, 13, ".gif"), "maredune-20261220-153101-13.gif");
}

using TempFolder = suite_test::ScratchFolder;

// Where each --save-dir value puts the files: the pictures folder as xdg-user-dir finds it in
// user-dirs.dirs, or ~/Pictures; a folder named, which must be there.
TEST(CaptureFiles, TheSaveFolderOfEachValue) {
    const TempFolder home;
    mkdir((home / ".config").c_str(), 0755);
    mkdir((home / "config").c_str(), 0755);
    home.Write("a file", "");
    struct Case {
        const char* what;
        std::string value;
        std::string dirs;    // the text of ~/.config/user-dirs.dirs; "-": no file
        std::string folder;  // "": refused, with error
        bool create;
        std::string error;
    };
    const std::string h = home.path;
    const Case cases[] = {
        {"no value: the current folder", "", "-", "", false, ""},
        {"no user-dirs.dirs", "xdg:PICTURES", "-", h + "/Pictures", true, ""},
        {"as xdg-user-dirs-update writes it", "xdg:PICTURES",
         "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
         h + "/Bilder", true, ""},
        {"an absolute path, blanks around, the last line counts", "xdg:PICTURES",
         "XDG_PICTURES_DIR=\"$HOME/first\"\n  XDG_PICTURES_DIR = \"/srv/shots\"\n", "/srv/shots", true, ""},
        {"backslashes keep the next character", "xdg:PICTURES",
         "XDG_PICTURES_DIR=\"$HOME/My \\\"Pictures\\\" \\$x\"\n", h + "/My \"Pictures\" $x", true, ""},
        {"lines xdg-user-dirs ignores: a comment, an unquoted value, a relative one, another name",
         "xdg:PICTURES",
         "#XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=/b\nXDG_PICTURES_DIR=\"c\"\nXDG_PICTURES_DIRS=\"/d\"\n",
         h + "/Pictures", true, ""},
        {"the pictures folder is a file", "xdg:PICTURES", "XDG_PICTURES_DIR=\"$HOME/a file\"\n", "", false,
         "--save-dir xdg:PICTURES: '" + h + "/a file' is not a folder"},
        {"a folder", h + "/config", "-", h + "/config", false, ""},
        {"a folder that is not there", h + "/none", "-", "", false,
         "--save-dir '" + h + "/none': No such file or directory"},
        {"a file", h + "/a file", "-", "", false, "--save-dir '" + h + "/a file' is not a folder"},
        {"another name is a folder's", "xdg:MUSIC", "-", "", false,
         "--save-dir 'xdg:MUSIC': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((home / ".config/user-dirs.dirs").c_str());
        if (c.dirs != "-")
            home.Write(".config/user-dirs.dirs", c.dirs);
        console::SaveFolder folder;
        std::string error;
        EXPECT_EQ(console::ResolveSaveFolder(c.value, h.c_str(), nullptr, folder, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(folder.path, c.folder);
            EXPECT_EQ(folder.create, c.create);
        }
    }
    // $XDG_CONFIG_HOME holds the file where it is set, and absolute (the XDG base
    // directories ignore a relative one); without HOME there is no pictures folder.
    home.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/dot\"\n");
    home.Write("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/set\"\n");
    console::SaveFolder folder;
    std::string error;
    ASSERT_TRUE(
        console::ResolveSaveFolder("xdg:PICTURES", h.c_str(), (h + "/config").c_str(), folder, error));
    EXPECT_EQ(folder.path, h + "/set");
    ASSERT_TRUE(console::ResolveSaveFolder("xdg:PICTURES", h.c_str(), "config", folder, error));
    EXPECT_EQ(folder.path, h + "/dot");
    EXPECT_FALSE(console::ResolveSaveFolder("xdg:PICTURES", nullptr, nullptr, folder, error));
    EXPECT_EQ(error, "--save-dir xdg:PICTURES needs the home folder, and HOME is not set");
}

TEST(WindowControls, TheTitleShowsWhereAFileWent) {
    struct Case {
        std::string path, home, shown;
    };
    const Case cases[] = {
        {"/home/ann/Pictures/vortelis-20261220-153000.png", "/home/ann",
         "~/Pictures/vortelis-20261220-153000.png"},
        {"/home/ann/x.png", "/home/ann/", "~/x.png"},
        // Only a whole folder of the path is the home.
        {"/home/anna/x.png", "/home/ann", "/home/anna/x.png"},
        {"/srv/x.png", "", "/srv/x.png"},
        {"/x.png", "/home/ann", "/x.png"},
        // A folder of 40 characters is shown whole; a longer one from a part that fits.
        {"/srv/" + std::string(35, 'a') + "/x.png", "/home/ann", "/srv/" + std::string(35, 'a') + "/x.png"},
        {"/srv/cameras/" + std::string(20, 'a') + "/pictures/x.png", "/home/ann",
         "\u2026/cameras/" + std::string(20, 'a') + "/pictures/x.png"},
        {"/srv/" + std::string(30, 'a') + "/pictures/x.png", "/home/ann", "\u2026/pictures/x.png"},
        {"/home/ann/one/two/three/four/five/six/seven/eight/x.png", "/home/ann",
         "\u2026/two/three/four/five/six/seven/eight/x.png"},
        // A last part longer than that alone: its end.
        {"/srv/" + std::string(50, 'b') + "/x.png", "", "\u2026" + std::string(39, 'b') + "/x.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::window::ShownPath(c.path, c.home), c.shown) << c.path;
}

// ---- In a window ------------------------------------------------------------------------------

// A fresh current folder for the files the keys write, and the way back.
struct CurrentFolder {
    std::string path = suite_test::TempPath("keys");
    char previous[PATH_MAX] = {};
    CurrentFolder() {
        mkdir(path.c_str(), 0755);
        if (!getcwd(previous, sizeof previous) || chdir(path.c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << path;
    }
    ~CurrentFolder() {
        if (chdir(previous) != 0)
            ADD_FAILURE() << "cannot go back to " << previous;
        for (const std::string& name : Files())
            std::remove((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::set<std::string> Files() const { return suite_test::Listing(path); }
    // The names with this ending.
    std::vector<std::string> Files(const std::string& ending) const {
        std::vector<std::string> names;
        for (const std::string& name : Files())
            if (name.size() > ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                names.push_back(name);
        return names;
    }
};

// The title's "saved ..." names the file in its folder, as ShownPath shows it.
std::string SavedIn(const std::string& folder) {
    char real[PATH_MAX];
    const char* home = std::getenv("HOME");
    return "saved " + console::window::ShownPath(
                          std::string(realpath(folder.c_str(), real) ? real : "?") + "/", home ? home : "");
}

using suite_test::TheWindow;
using suite_test::WindowRun;

WindowRun RunInWindow(console::ProgramBody body, const Observers& observers = {},
                      const std::vector<std::string>& options = {}) {
    return suite_test::RunInWindow("keytest", body, observers, options);
}

std::string Title() {
    SDL_Window* window = TheWindow();
    return window ? SDL_GetWindowTitle(window) : "";
}

// A host key as X11 delivers it: the key, and for most of them its text right after.
struct HostKey {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    Uint16 mod;
    const char* text;  // nullptr: none
};
constexpr HostKey kAltP{SDLK_p, SDL_SCANCODE_P, KMOD_LALT, "p"};
constexpr HostKey kPause{SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, nullptr};
constexpr HostKey kAltS{SDLK_s, SDL_SCANCODE_S, KMOD_LALT, "s"};
constexpr HostKey kAltR{SDLK_r, SDL_SCANCODE_R, KMOD_LALT, "r"};
constexpr HostKey kAltMinus{SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LALT, "-"};
constexpr HostKey kAltEquals{SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT, "="};
constexpr HostKey kAltPlus{SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_LALT, "+"};
constexpr HostKey kAlt0{SDLK_0, SDL_SCANCODE_0, KMOD_LALT, "0"};
constexpr HostKey kAltF{SDLK_f, SDL_SCANCODE_F, KMOD_LALT, "f"};
constexpr HostKey kAltN{SDLK_n, SDL_SCANCODE_N, KMOD_LALT, "n"};
constexpr HostKey kShiftAltN{SDLK_n, SDL_SCANCODE_N, KMOD_LALT | KMOD_LSHIFT, "N"};
constexpr HostKey kF1{SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, nullptr};

void Press(const HostKey& key, bool repeat = false) {
    ASSERT_TRUE(suite_test::PushKey(key.scancode, key.sym, key.mod, repeat)) << SDL_GetError();
    if (key.text) {
        ASSERT_TRUE(suite_test::PushText(key.text)) << SDL_GetError();
    }
}

// Polls until the '#' that ends each group of keys below, keeping what else it gets.
std::vector<std::string> g_polled;
void PollUntilHash() {
    for (;;) {
        const std::string key = console::PollKey();
        if (key == "#")
            return;
        if (!key.empty())
            g_polled.push_back(key);
    }
}

TEST(WindowHotkeys, NoneReachesTheProgram) {
    const CurrentFolder folder;
    g_polled.clear();
    const WindowRun run = RunInWindow([] {
        console::SetScreenMode(13);
        console::PlotPoint(10, 10);
        for (const HostKey& key : {kAltP, kAltP, kPause})
            Press(key);
        // A key without text (Pause) leaves the next typed character alone.
        suite_test::PushText("a");
        for (const HostKey& key :
             {kPause, kAltMinus, kAltEquals, kAltPlus, kAlt0, kAltS, kAltR, kAltR, kAltF, kAltF})
            Press(key);
        Press(kAltS, true);  // held: no second snapshot, no text
        suite_test::PushText("b");
        suite_test::PushText("#");
        PollUntilHash();
        // And at the prompt.
        for (const HostKey& key : {kAltMinus, kAlt0, kAltP, kAltP})
            Press(key);
        suite_test::PushText("7");
        suite_test::PushEnter();
        if (console::InputNumber("n=") != 7)
            g_polled.push_back("the prompt got another number");
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(g_polled, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(folder.Files(".png").size(), 1u);
    EXPECT_EQ(folder.Files(".gif").size(), 1u);
    EXPECT_EQ(run.error_output, "");
}

// Alt+S saves the console's screen as it is at the press (the prompt's cursor is only the
// window's), never over a file that is there.
TEST(WindowHotkeys, ASnapshotIsTheScreenAtThatMoment) {
    const CurrentFolder folder;
    // Users' files with the names of the next seconds: the snapshot takes "-2".
    const std::time_t now = std::time(nullptr);
    std::set<std::string> theirs;
    for (int s = 0; s < 5; ++s) {
        const std::string name = console::CaptureName("keytest", now + s, 1, ".png");
        std::ofstream(name) << "a user's file";
        theirs.insert(name);
    }
    static std::vector<std::uint8_t> g_at_press;
    static std::string g_title;
    const WindowRun run = RunInWindow([] {
        using namespace console;
        SetScreenMode(13);
        for (int i = 0; i < 200; ++i) {
            SetColor(1 + i % 255);
            DrawLine(i, 0, 319 - i, 199, 1 + (i * 7) % 255);
        }
        g_at_press = suite_test::ScreenPixels();
        Press(kAltS);
        suite_test::PushText("#");
        PollUntilHash();
        g_title = Title();
        // What is drawn after the press is not in the snapshot.
        FillBox(0, 0, 319, 199, 4);
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    const std::vector<std::string> pngs = folder.Files("-2.png");
    ASSERT_EQ(pngs.size(), 1u);
    EXPECT_EQ(g_title, "keytest - " + SavedIn(folder.path) + pngs[0]);
    suite_test::IndexedImage image;
    ASSERT_TRUE(suite_test::ReadIndexedPng(folder.path + "/" + pngs[0], image));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_EQ(image.pixels, g_at_press);
    for (const std::string& name : theirs) {
        std::ifstream in(name);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "a user's file") << name;
    }
}

// A name that cannot be used, here a link into a folder that does not exist, is skipped by
// Alt+S and Alt+R alike: each takes the next name of its series, and the link stays.
TEST(WindowHotkeys, BothKeysSkipANameThatCannotBeUsed) {
    const CurrentFolder folder;
    const std::time_t now = std::time(nullptr);
    std::set<std::string> links;
    for (int s = 0; s < 5; ++s) {
        for (const char* extension : {".png", ".gif"}) {
            const std::string name = console::CaptureName("keytest", now + s, 1, extension);
            ASSERT_EQ(symlink("missing-folder/file", name.c_str()), 0);
            links.insert(name);
        }
    }
    const WindowRun run = RunInWindow([] {
        console::SetScreenMode(13);
        Press(kAltS);
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
        console::FillBox(0, 0, 319, 199, 4);
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    EXPECT_EQ(run.error_output, "");
    EXPECT_EQ(folder.Files("-2.png").size(), 1u);
    EXPECT_EQ(folder.Files("-2.gif").size(), 1u);
    EXPECT_EQ(folder.Files().size(), links.size() + 2);
    for (const std::string& name : links) {
        char target[64] = {};
        EXPECT_GT(readlink(name.c_str(), target, sizeof target - 1), 0) << name;
        EXPECT_STREQ(target, "missing-folder/file");
    }
}

// Alt+R starts a recording of the presented frames and stops it; one still running when the
// run ends is finished then. Both are valid GIFs.
TEST(WindowHotkeys, RecordingsBetweenPressesAndToTheEndOfTheRun) {
    const CurrentFolder folder;
    static std::vector<std::string> g_titles;
    g_titles.clear();
    const WindowRun run = RunInWindow([] {
        using namespace console;
        SetScreenMode(13);
        const auto colours_for_a_while = [](int first) {
            for (int c = first; c < first + 4; ++c) {
                FillBox(0, 0, 319, 199, c);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
                while (std::chrono::steady_clock::now() < until)
                    PollKey();
            }
        };
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
        g_titles.push_back(Title());
        colours_for_a_while(1);
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
        g_titles.push_back(Title());
        // The second second's name, so that the two recordings cannot share a stamp.
        const std::time_t first = std::time(nullptr);
        while (std::time(nullptr) == first)
            PollKey();
        Press(kAltR);
        colours_for_a_while(5);
    });
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(g_titles.size(), 2u);
    EXPECT_EQ(g_titles[0], "keytest - recording");
    EXPECT_EQ(g_titles[1].rfind("keytest - " + SavedIn(folder.path) + "keytest-", 0), 0u) << g_titles[1];
    const std::vector<std::string> gifs = folder.Files(".gif");
    ASSERT_EQ(gifs.size(), 2u);
    for (const std::string& gif : gifs) {
        const suite_test::Animation a = suite_test::Decode(folder.path + "/" + gif);
        ASSERT_TRUE(a.ok) << gif << ": " << a.error;
        EXPECT_GE(a.frames.size(), 2u) << gif;
        EXPECT_EQ(a.width, 640);
    }
    // Nothing else: no temporary file left.
    EXPECT_EQ(folder.Files().size(), 2u);
}

// Alt+P holds the program at its next service point; the window keeps answering (the wait
// observer is called from the pause) until Pause resumes it.
TEST(WindowHotkeys, APauseHoldsTheProgramUntilResumed) {
    static long g_count;
    static std::vector<long> g_seen;
    static std::string g_title;
    g_count = 0;
    g_seen.clear();
    Observers observers;
    observers.wait = [] {
        g_seen.push_back(g_count);
        if (g_seen.size() == 1)
            g_title = Title();
        if (g_seen.size() == 5) {
            Press(kPause);
            suite_test::PushText("#");
        }
    };
    const WindowRun run = RunInWindow(
        [] {
            Press(kAltP);
            for (;;) {
                ++g_count;
                if (console::PollKey() == "#")
                    break;
            }
            // It goes on after the pause.
            for (int i = 0; i < 1000; ++i)
                ++g_count, console::PollKey();
        },
        observers);
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(g_seen.size(), 5u);
    for (const long seen : g_seen)
        EXPECT_EQ(seen, g_seen.front()) << "the program ran during the pause";
    EXPECT_GE(g_count, g_seen.front() + 1000);
    // Held in a poll, the one in progress counted: as many polls as the program made.
    EXPECT_EQ(g_title, "keytest - paused at poll " +
                           console::GroupedDigits(static_cast<std::uint64_t>(g_seen.front())));
}

// Paused, Alt+N goes on to the next key poll and Shift+Alt+N to the next whole hundred, the
// title saying where; F1's panel shows over the window's picture only, never in the frames the
// recordings and observers get (white, which the program never draws, is in none of them).
TEST(WindowHotkeys, StepsGoOnToTheNextPollAndThePanelIsTheWindowsAlone) {
    static std::vector<std::string> g_titles;
    static long g_white;
    static int g_waits;
    g_titles.clear();
    g_white = 0;
    g_waits = 0;
    Observers observers;
    observers.wait = [] {
        g_titles.push_back(Title());
        switch (++g_waits) {
        case 1:
            Press(kF1);
            Press(kAltN);
            break;
        case 2: Press(kShiftAltN); break;
        case 3:
            // A recording begins with the screen shown again, the panel still up.
            Press(kAltR);
            Press(kAltR);
            Press(kAltN);
            break;
        default:
            Press(kF1);
            suite_test::PushText("#");
            Press(kAltP);
            break;
        }
    };
    observers.frame = [](const console::PresentedFrame& frame) {
        for (int i = 0; i < frame.width * frame.height; ++i)
            g_white += frame.indices[i] == 15;
    };
    const CurrentFolder folder;
    const WindowRun run = RunInWindow(
        [] {
            Press(kAltP);
            for (long i = 0;; ++i) {
                if (i % 100 == 0) {
                    console::LocateCursor(20, 1);
                    console::PrintText(std::to_string(i), console::LineEnd::Stay);
                }
                if (console::PollKey() == "#")
                    break;
            }
        },
        observers);
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_GE(g_titles.size(), 4u);
    const auto at = [](const std::string& title) {
        long n = 0;
        for (std::size_t i = title.find("poll ") + 5; i < title.size() && title[i] != ' '; ++i)
            if (title[i] != ',')
                n = n * 10 + (title[i] - '0');
        return n;
    };
    for (const std::string& title : g_titles)
        EXPECT_EQ(title.rfind("keytest - paused at poll ", 0), 0u) << title;
    const long first = at(g_titles[0]);
    EXPECT_EQ(at(g_titles[1]), first + 1);
    EXPECT_EQ(at(g_titles[2]), (first + 1) / 100 * 100 + 100);
    // The recording's Alt+R pair holds no step; the Alt+N after it goes on by one.
    EXPECT_EQ(at(g_titles[3]), at(g_titles[2]) + 1);
    EXPECT_EQ(g_white, 0) << "the panel reached a presented frame";
}

// However the run ends (a signal or the close button while paused, a failure), a recording the
// keys started is saved whole, and a paused run ends at once.
TEST(WindowHotkeys, ARecordingIsSavedHoweverTheRunEnds) {
    struct Case {
        const char* what;
        int status;
        bool fail;
        void (*at_second_wait)();
    };
    const Case cases[] = {
        {"a signal while paused", 143, false, [] { std::raise(SIGTERM); }},
        {"the close button while paused", 0, false, [] { suite_test::PushQuit(); }},
        {"a failure, then the close button", 1, true, [] { suite_test::PushQuit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CurrentFolder folder;
        static const Case* g_case;
        static int g_waits;
        g_case = &c;
        g_waits = 0;
        Observers observers;
        // The waits of the pause, or of the failure shown.
        observers.wait = [] {
            if (++g_waits == 2)
                g_case->at_second_wait();
        };
        const WindowRun run = RunInWindow(
            [] {
                console::SetScreenMode(13);
                Press(kAltR);
                suite_test::PushText("#");
                PollUntilHash();
                console::FillBox(0, 0, 319, 199, 9);
                if (g_case->fail)
                    console::Log(-1);
                Press(kAltP);
                for (;;)
                    console::PollKey();
            },
            observers);
        EXPECT_EQ(run.status, c.status) << run.error_output;
        EXPECT_GE(g_waits, 2);
        const std::vector<std::string> gifs = folder.Files(".gif");
        ASSERT_EQ(gifs.size(), 1u);
        EXPECT_TRUE(suite_test::Decode(folder.path + "/" + gifs[0]).ok);
        EXPECT_EQ(folder.Files().size(), 1u) << "a temporary file was left";
    }
}

// The title names the program and what is in force; the speed keys change the limit.
TEST(WindowHotkeys, TheTitleSaysWhatIsInForce) {
    const CurrentFolder folder;
    static std::vector<std::string> g_titles;
    g_titles.clear();
    const WindowRun run = RunInWindow(
        [] {
            const auto after = [](std::initializer_list<HostKey> keys) {
                for (const HostKey& key : keys)
                    Press(key);
                suite_test::PushText("#");
                PollUntilHash();
                g_titles.push_back(Title());
            };
            g_titles.push_back(Title());
            after({kAltMinus});
            after({kAltMinus, kAltR});
            after({kAltEquals, kAltEquals, kAltPlus});
            after({kAltR});
            after({kAlt0});
            after({kAltMinus});
            after({kAlt0, kAltS});
        },
        {}, {"--speed", "250k"});
    ASSERT_EQ(run.status, 0) << run.error_output;
    ASSERT_EQ(g_titles.size(), 8u);
    EXPECT_EQ(g_titles[0], "keytest - 250k ops/s");
    // One step down the ladder, and another.
    EXPECT_EQ(g_titles[1], "keytest - 100k ops/s");
    EXPECT_EQ(g_titles[2], "keytest - 40k ops/s - recording");
    // Three steps up: beyond the full rate measured, if the machine is slow, else 500k.
    EXPECT_TRUE(g_titles[3] == "keytest - 500k ops/s - recording" || g_titles[3] == "keytest - recording")
        << g_titles[3];
    const std::string saved = SavedIn(folder.path) + "keytest-";
    EXPECT_EQ(g_titles[4].rfind(g_titles[3].substr(0, g_titles[3].size() - 12) + " - " + saved, 0), 0u)
        << g_titles[4];
    EXPECT_EQ(g_titles[5].rfind("keytest - " + saved, 0), 0u) << g_titles[5];
    // From full speed, the step below the rate measured.
    EXPECT_NE(g_titles[6].find(" ops/s"), std::string::npos) << g_titles[6];
    EXPECT_EQ(g_titles[7].rfind("keytest - " + saved, 0), 0u) << g_titles[7];
    EXPECT_NE(g_titles[7].find(".png"), std::string::npos) << g_titles[7];
}

// With --save-dir the files go into its folder, and the title says where; the pictures folder
// (here the default, ~/Pictures, as no user-dirs.dirs sets one) is made for the first file.
TEST(WindowHotkeys, FilesGoIntoTheSaveFolder) {
    const CurrentFolder current;
    const TempFolder home, shots;
    const char* home_before = std::getenv("HOME");
    const std::string kept_home = home_before ? home_before : "";
    setenv("HOME", home.path.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    static std::vector<std::string> g_titles;
    g_titles.clear();
    const auto save_both = [] {
        Press(kAltR);
        Press(kAltS);
        suite_test::PushText("#");
        PollUntilHash();
        g_titles.push_back(Title());
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
        g_titles.push_back(Title());
    };
    const WindowRun pictures = RunInWindow(save_both, {}, {"--save-dir", "xdg:PICTURES"});
    const WindowRun named = RunInWindow(save_both, {}, {"--save-dir", shots.path});
    if (home_before)
        setenv("HOME", kept_home.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_EQ(pictures.status, 0) << pictures.error_output;
    ASSERT_EQ(named.status, 0) << named.error_output;
    ASSERT_EQ(g_titles.size(), 4u);
    EXPECT_EQ(current.Files(), std::set<std::string>{}) << "a file went into the current folder";
    const std::pair<std::string, std::string> folders[] = {{home / "Pictures", "saved ~/Pictures/keytest-"},
                                                           {shots.path, SavedIn(shots.path) + "keytest-"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [folder, saved] = folders[i];
        const std::set<std::string> files = suite_test::Listing(folder);
        ASSERT_EQ(files.size(), 2u) << folder;
        const std::string& png = g_titles[2 * i];
        const std::string& gif = g_titles[2 * i + 1];
        EXPECT_EQ(png.rfind("keytest - recording - " + saved, 0), 0u) << png;
        EXPECT_TRUE(files.count(png.substr(png.rfind('/') + 1))) << png;
        EXPECT_EQ(gif.rfind("keytest - " + saved, 0), 0u) << gif;
        EXPECT_TRUE(files.count(gif.substr(gif.rfind('/') + 1))) << gif;
    }
}

// A file that cannot be written is said on standard error and in the title; the run goes on.
TEST(WindowHotkeys, AFileThatCannotBeSavedIsSaidAndTheRunGoesOn) {
    const CurrentFolder folder;
    // The current folder goes away: nothing can be created in it, whoever runs the test.
    rmdir(folder.path.c_str());
    static std::string g_title;
    static bool g_went_on;
    g_went_on = false;
    const WindowRun run = RunInWindow([] {
        Press(kAltS);
        Press(kAltR);
        suite_test::PushText("#");
        PollUntilHash();
        g_title = Title();
        console::SetScreenMode(12);
        g_went_on = true;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(g_went_on);
    const std::string png = "cannot save keytest-", why = ": No such file or directory";
    EXPECT_EQ(g_title.rfind("keytest - " + png, 0), 0u) << g_title;
    EXPECT_NE(g_title.find(".gif" + why), std::string::npos) << g_title;
    // One line for each.
    EXPECT_EQ(std::count(run.error_output.begin(), run.error_output.end(), '\n'), 2) << run.error_output;
    EXPECT_EQ(run.error_output.rfind("keytest: " + png, 0), 0u) << run.error_output;
    EXPECT_NE(run.error_output.find(".png" + why + "\nkeytest: " + png), std::string::npos)
        << run.error_output;
    mkdir(folder.path.c_str(), 0755);
}

// ---- The pace ---------------------------------------------------------------------------------

double SecondsOf(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A limited run takes at least the time its operations are given, in a window and headless;
// and draws what it draws at full speed.
TEST(Pace, ALimitedRunTakesItsTimeAndDrawsTheSamePicture) {
    // pelloran's picture: some 400,000 operations.
    const auto full = suite_test::RunHeadless("pelloran", pelloran::Run, {"--keys", "{polls:4100}x"});
    ASSERT_EQ(full.status, 0) << full.error_output;
    const std::vector<std::uint8_t> picture = suite_test::ScreenPixels();
    const std::uint64_t operations = console::detail::OperationsDone();
    ASSERT_GT(operations, 200'000u);

    constexpr double kSpeed = 2e6;
    suite_test::InProcessRun paced;
    const double seconds = SecondsOf([&] {
        paced =
            suite_test::RunHeadless("pelloran", pelloran::Run, {"--keys", "{polls:4100}x", "--speed", "2M"});
    });
    ASSERT_EQ(paced.status, 0) << paced.error_output;
    EXPECT_EQ(console::detail::OperationsDone(), operations);
    EXPECT_EQ(suite_test::ScreenPixels(), picture);
    // Ahead of its schedule by no more than about a millisecond at any time.
    EXPECT_GE(seconds, static_cast<double>(operations) / kSpeed - 0.005);

    // In a window: 30,000 points at 100k a second.
    static std::vector<std::uint8_t> g_points;
    const auto points = [] {
        console::SetScreenMode(13);
        for (int i = 0; i < 30'000; ++i) {
            console::SetColor(1 + i % 200);
            console::PlotPoint(static_cast<float>(i % 320), static_cast<float>(i / 320 % 200));
        }
        g_points = suite_test::ScreenPixels();
    };
    WindowRun window;
    const double window_seconds = SecondsOf([&] { window = RunInWindow(points, {}, {"--speed", "100k"}); });
    ASSERT_EQ(window.status, 0) << window.error_output;
    EXPECT_GE(window_seconds, 0.3 - 0.005);
    const std::vector<std::uint8_t> paced_points = g_points;
    ASSERT_EQ(RunInWindow(points).status, 0);
    EXPECT_EQ(paced_points, g_points);
}

}  // namespace

// The files a run writes (snapshot, recording, journal) are whole or not there at all: a
// user's file at the target is replaced only by a complete new one, never truncated or removed,
// and no temporary file is left behind: the paths refused, the failed writes, the longest
// names, links, other users' files, the series of new names, the kills, the closed standard
// descriptors. Every way a run ends, in one table: run_endings_test.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/recorder.h"
#include "console/graphics.h"
#include "console/text.h"
#include "files/output_file.h"
#include "run/journal.h"
#include "run/termination_signals.h"
#include "support/gif_reader.h"
#include "support/test_support.h"

namespace {

using suite_test::ProcessRun;
using suite_test::RunningBinary;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using suite_test::Listing;

// A fresh folder holding a user's old snapshot and old recording.
struct Folder {
    std::string path = suite_test::TempPath("outputs");
    const std::string old_png = "old snapshot, not a PNG at all";
    const std::string old_gif = "old recording";
    Folder() {
        mkdir(path.c_str(), 0755);
        Spit(png(), old_png);
        Spit(gif(), old_gif);
        symlink("keep.png", alias().c_str());
    }
    ~Folder() {
        chmod(path.c_str(), 0755);
        for (const std::string& name : Listing(path))
            std::remove((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::string png() const { return path + "/keep.png"; }
    std::string gif() const { return path + "/old.gif"; }
    std::string alias() const { return path + "/keep-too.gif"; }  // a link to keep.png
};

// Whether files without a name can be made in folder (O_TMPFILE): not every file system has
// them, and there the named form is the promise.
bool TakesUnnamedFiles(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool IsCompletePng(const std::string& path) {
    suite_test::IndexedImage image;
    return suite_test::ReadIndexedPng(path, image) && image.width > 0;
}

bool IsCompleteGif(const std::string& path) {
    const std::string bytes = Slurp(path);
    return bytes.size() > 6 && bytes.substr(0, 6) == "GIF89a" && bytes.back() == ';' &&
           suite_test::Decode(path).ok;
}

// Paths refused before the run, each in one line with status 2; the user's file stays.
TEST(OutputFiles, UnwritablePathsAreRefusedBeforeTheRun) {
    const Folder folder;
    const std::string link_png = folder.path + "/link.png";
    ASSERT_EQ(symlink("keep.png", link_png.c_str()), 0);
    const std::string pipe_png = folder.path + "/pipe.png", device_gif = folder.path + "/null.gif";
    ASSERT_EQ(mkfifo(pipe_png.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", device_gif.c_str()), 0);
    const std::string folder_png = folder.path + "/folder.png";
    ASSERT_EQ(mkdir(folder_png.c_str(), 0755), 0);
    const std::string alias_gif = folder.path + "/alias.gif", hard_gif = folder.path + "/hard.gif";
    const std::string ahead_gif = folder.path + "/ahead.gif";
    ASSERT_EQ(symlink("keep.png", alias_gif.c_str()), 0);
    ASSERT_EQ(link(folder.png().c_str(), hard_gif.c_str()), 0);
    ASSERT_EQ(symlink("new.png", ahead_gif.c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--snapshot", pipe_png}, "vortelis: cannot write snapshot '" + pipe_png + "': not a regular file"},
        {{"--record", device_gif},
         "vortelis: cannot write recording '" + device_gif + "': not a regular file"},
        {{"--snapshot", folder_png}, "vortelis: cannot write snapshot '" + folder_png + "': Is a directory"},
        // One file under two names is still one file: through a link, a hard link, or a link to
        // a file that does not exist yet.
        {{"--snapshot", folder.png(), "--record", alias_gif},
         "vortelis: --snapshot and --record name the same file '" + folder.png() + "'"},
        {{"--snapshot", folder.path + "/./keep.png", "--record", hard_gif},
         "vortelis: --snapshot and --record name the same file '" + folder.path + "/./keep.png'"},
        {{"--snapshot", folder.path + "/new.png", "--record", ahead_gif},
         "vortelis: --snapshot and --record name the same file '" + folder.path + "/new.png'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--headless", "--keys", "x0{Enter}x"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun run = suite_test::RunBinary("vortelis/vortelis", args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, c.message + "\n");
    }
    EXPECT_EQ(Slurp(folder.png()), folder.old_png);
    EXPECT_EQ(Listing(folder.path),
              (std::set<std::string>{"ahead.gif", "alias.gif", "folder.png", "hard.gif", "keep-too.gif",
                                     "keep.png", "link.png", "null.gif", "old.gif", "pipe.png"}));
    rmdir(folder_png.c_str());

    // A snapshot through a link replaces the file it points to and keeps the link.
    const ProcessRun run = suite_test::RunBinary(
        "vortelis/vortelis", {"--headless", "--keys", "x0{Enter}x", "--snapshot", link_png});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(lstat(link_png.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(IsCompletePng(folder.png()));
    // So does a recording through a link to a file that does not exist yet.
    const std::string later = folder.path + "/later.gif";
    ASSERT_EQ(symlink("fresh.gif", later.c_str()), 0);
    const ProcessRun through =
        suite_test::RunBinary("vortelis/vortelis", {"--headless", "--keys", "x0{Enter}x", "--record", later});
    EXPECT_EQ(through.status, 0) << through.err;
    ASSERT_EQ(lstat(later.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(IsCompleteGif(folder.path + "/fresh.gif"));

    // A folder the user may not write to (root may write anywhere).
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
        const ProcessRun refused = suite_test::RunBinary(
            "vortelis/vortelis", {"--headless", "--keys", "x0{Enter}x", "--record", folder.gif()});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err,
                  "vortelis: cannot write recording '" + folder.gif() + "': Permission denied\n");
        EXPECT_EQ(Slurp(folder.gif()), folder.old_gif);
        chmod(folder.path.c_str(), 0755);
    }
}

// A write that fails for real, under a file size limit: the old file survives, no temporary
// file stays, one line names the file and the reason. A normal end becomes status 2; a run
// that ended otherwise keeps its own status.
TEST(OutputFiles, AWriteThatFailsLeavesTheOldFile) {
    struct Case {
        std::string keys;
        std::string option;
        int status;
        std::string end_message;
    };
    const Case cases[] = {
        {"x0{Enter}{polls:40}x", "--record", 2, ""},
        {"x0{Enter}{polls:40}x", "--snapshot", 2, ""},
        // Some 20 KB, past the buffer of the file: the write fails inside libpng, which says
        // nothing of its own.
        {"x0{Enter}{polls:400}x", "--snapshot", 2, ""},
        {"x0{Enter}{polls:40}", "--snapshot", 3, "vortelis: key script exhausted\n"},
        {"x0{Enter}{polls:300}x", "--journal", 2, ""},
    };
    // With SIGXFSZ ignored, and at its default: the signal the kernel raises for the write
    // ends nothing, the write fails all the same.
    for (const bool signal_default : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.option + " " + c.keys + (signal_default ? ", SIGXFSZ at its default" : ""));
            const Folder folder;
            const std::string target = c.option == "--record"    ? folder.gif()
                                       : c.option == "--journal" ? folder.path + "/new.journal"
                                                                 : folder.png();
            // vortelis after 40 frames: a recording of some 50 KB, a snapshot of some 5 KB;
            // after 300, a journal of some 9 KB.
            RunningBinary program("vortelis/vortelis",
                                  {"--headless", "--clock", "45000.5", "--keys", c.keys, c.option, target},
                                  {{}, 2048, signal_default});
            const ProcessRun run = program.Wait();
            EXPECT_EQ(run.status, c.status);
            const std::string what = c.option.substr(2) == "record" ? "recording" : c.option.substr(2);
            EXPECT_EQ(run.err, "vortelis: cannot write " + what + " '" + target + "': File too large\n" +
                                   c.end_message);
            EXPECT_EQ(Slurp(folder.png()), folder.old_png);
            EXPECT_EQ(Slurp(folder.gif()), folder.old_gif);
            EXPECT_EQ(Listing(folder.path), (std::set<std::string>{"keep-too.gif", "keep.png", "old.gif"}));
        }
    }
}

// Names up to the longest a folder takes are written: the temporary file's name is short
// whatever the target's.
TEST(OutputFiles, TheLongestNamesAreWritten) {
    const Folder folder;
    const std::string accented = "\xc3\xa9";  // two bytes, never cut in half
    for (const std::size_t length : {248u, 255u}) {
        for (const std::string& start : {std::string(), accented + accented}) {
            const std::string name = start + std::string(length - start.size() - 4, 'a') + ".png";
            ASSERT_EQ(name.size(), length);
            const std::string target = folder.path + "/" + name;
            const ProcessRun run = suite_test::RunBinary(
                "vortelis/vortelis", {"--headless", "--keys", "x0{Enter}x", "--snapshot", target});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(IsCompletePng(target)) << length;
            std::remove(target.c_str());
        }
    }
    EXPECT_EQ(Listing(folder.path), (std::set<std::string>{"keep-too.gif", "keep.png", "old.gif"}));
    // The hidden name of the named form: the target's first 32 bytes at most, never half a
    // character.
    EXPECT_EQ(console::TemporaryPrefix("shot.png"), ".shot.png.");
    EXPECT_EQ(console::TemporaryPrefix(std::string(300, 'a')), "." + std::string(32, 'a') + ".");
    EXPECT_EQ(console::TemporaryPrefix(std::string(31, 'a') + accented + "b"),
              "." + std::string(31, 'a') + ".");
}

// Where the bytes wait: a file without a name, so that nothing shows in the folder until the
// commit; or, asked for, the documented name beside the target, there until the commit or the
// discard, and never taken from a file that has it (a killed run's journal).
TEST(OutputFiles, TemporaryFilesHaveNoNameUnlessOneIsAskedFor) {
    const Folder folder;
    const std::set<std::string> before = Listing(folder.path);
    const std::string target = folder.path + "/new.journal";
    std::string why;
    {
        console::OutputFile out;
        ASSERT_TRUE(out.Open(target, why)) << why;
        ASSERT_TRUE(out.Write("unnamed", 7));
        if (TakesUnnamedFiles(folder.path)) {
            EXPECT_EQ(out.temporary_name(), "");
            EXPECT_EQ(Listing(folder.path), before);
        } else {
            EXPECT_EQ(out.temporary_name().rfind(folder.path + "/.new.journal.", 0), 0u)
                << out.temporary_name();
        }
        ASSERT_TRUE(out.Commit(why)) << why;
    }
    EXPECT_EQ(Slurp(target), "unnamed");
    const std::string partial = folder.path + "/new.journal.partial";
    for (const bool commit : {false, true}) {
        console::OutputFile out;
        ASSERT_TRUE(out.Open(target, why, console::OutputFile::Staging::Named)) << why;
        EXPECT_EQ(out.temporary_name(), partial);
        ASSERT_TRUE(out.Write("named", 5));
        EXPECT_EQ(Listing(folder.path).count("new.journal.partial"), 1u);
        // A second file of that name is refused while it is there.
        console::OutputFile second;
        EXPECT_FALSE(second.Open(target, why, console::OutputFile::Staging::Named));
        EXPECT_EQ(why, "'" + partial +
                           "' is there, the journal of a run that was cut off: replay it, or remove it");
        if (commit)
            ASSERT_TRUE(out.Commit(why)) << why;
        else
            out.Discard();
        EXPECT_EQ(Slurp(target), commit ? "named" : "unnamed");
        std::set<std::string> now = before;
        now.insert("new.journal");
        EXPECT_EQ(Listing(folder.path), now);
    }
    // The name for the longest names a folder takes: cut, never inside a character.
    EXPECT_EQ(console::PartialName("run.journal"), "run.journal.partial");
    EXPECT_EQ(console::PartialName(std::string(255, 'a')), std::string(247, 'a') + ".partial");
    const std::string accented = std::string(246, 'a') + "\xc3\xa9" + "b";
    EXPECT_EQ(console::PartialName(accented), std::string(246, 'a') + ".partial");
}

// The rule of the kernel's protected_symlinks, which the run applies to every link in an
// output's path: in a sticky folder that everyone may write to, a link is followed only when its
// owner is the user or the folder's owner.
TEST(OutputFiles, MayFollowLinkKeepsTheKernelsRule) {
    struct Case {
        mode_t folder_mode;
        uid_t folder, link, user;
        bool followed;
    };
    const Case cases[] = {
        {01777, 0, 1000, 0, false},   {01777, 0, 1000, 2000, false}, {01777, 0, 0, 1000, true},
        {01777, 1000, 1000, 0, true}, {01777, 0, 1000, 1000, true},  {0777, 0, 1000, 2000, true},
        {01775, 0, 1000, 2000, true}, {01757, 0, 1000, 2000, false}, {01002, 5, 6, 7, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console::MayFollowLink({c.link, c.folder, c.folder_mode}, c.user), c.followed)
            << std::oct << c.folder_mode << std::dec << " folder " << c.folder << " link " << c.link
            << " user " << c.user;
}

// A link planted in a shared sticky folder (as /tmp) by another user is refused in one line; one
// the rule lets be followed replaces the file it points to. A file the user may not write, a
// read-only one or another user's, is refused as a shell's redirection refuses it; root may
// write it. The other users' files are made as root, the runs as root and as nobody.
TEST(OutputFiles, LinksOfOtherUsersAndFilesTheUserMayNotWriteAreRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "other users' files can be made only as root";
    constexpr int kNobody = 65534, kOther = 12345;
    const Folder folder;
    const std::string shared = folder.path + "/shared", victims = folder.path + "/victims";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(victims.c_str(), 0755), 0);
    chmod(victims.c_str(), 0777);
    chmod(folder.path.c_str(), 0755);
    const std::string victim = victims + "/victim.png", link = shared + "/shot.png";
    const auto run_as = [&](int user, const std::string& target) {
        RunningBinary program("vortelis/vortelis",
                              {"--headless", "--keys", "x0{Enter}x", "--snapshot", target}, {},
                              {{}, "", user});
        return program.Wait();
    };
    // A build tree below a folder only its owner may enter (mktemp -d) cannot be run as nobody.
    {
        RunningBinary probe("vortelis/vortelis", {"--help"}, {}, {{}, "", kNobody});
        if (probe.Wait().status == 127)
            GTEST_SKIP() << "nobody cannot run the programs of this build tree";
    }
    const std::string refused = "vortelis: cannot write snapshot '" + link + "': the link '" + link +
                                "' is another user's, in a shared folder: "
                                "not followed\n";
    struct LinkCase {
        const char* what;
        int runner;
        mode_t folder_mode;
        int folder_owner, link_owner;
        bool followed;
    };
    const LinkCase links[] = {
        {"another user's link, run by root", 0, 01777, 0, kOther, false},
        {"the user's own link", 0, 01777, 0, 0, true},
        {"the folder owner's link", 0, 01777, kOther, kOther, true},
        {"a folder that is not sticky", 0, 0777, 0, kOther, true},
        {"a sticky folder not everyone may write to", 0, 01775, 0, kOther, true},
        {"run by nobody: the folder owner's link", kNobody, 01777, 0, 0, true},
        {"run by nobody: a third user's link", kNobody, 01777, 0, kOther, false},
        {"run by nobody: nobody's own link", kNobody, 01777, 0, kNobody, true},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.what);
        Spit(victim, "victim");
        chmod(victim.c_str(), 0666);
        ASSERT_EQ(chown(victim.c_str(), 0, 0), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        std::remove(link.c_str());
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        const ProcessRun run = run_as(c.runner, link);
        if (c.followed) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(IsCompletePng(victim));
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, refused);
            EXPECT_EQ(Slurp(victim), "victim");
        }
        EXPECT_EQ(Listing(shared), std::set<std::string>{"shot.png"});
        EXPECT_EQ(Listing(victims), std::set<std::string>{"victim.png"});
    }
    // A link for a folder on the way is held to the same rule.
    std::remove(link.c_str());
    Spit(victim, "victim");
    const std::string through = shared + "/to-victims";
    chown(shared.c_str(), 0, 0);
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(symlink(victims.c_str(), through.c_str()), 0);
    ASSERT_EQ(lchown(through.c_str(), kOther, kOther), 0);
    const ProcessRun via = run_as(0, through + "/victim.png");
    EXPECT_EQ(via.status, 2);
    EXPECT_EQ(via.err, "vortelis: cannot write snapshot '" + through + "/victim.png': the link '" + through +
                           "' is another user's, in a shared folder: not followed\n");
    EXPECT_EQ(Slurp(victim), "victim");

    struct FileCase {
        const char* what;
        int runner;
        mode_t mode;
        int owner;
        bool replaced;
    };
    const FileCase files[] = {
        {"read-only, run by its owner", kNobody, 0444, kNobody, false},
        {"another user's file", kNobody, 0644, 0, false},
        {"the user's own file", kNobody, 0644, kNobody, true},
        {"read-only, run by root", 0, 0444, 0, true},
    };
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.what);
        Spit(victim, "victim");
        ASSERT_EQ(chown(victim.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(victim.c_str(), c.mode), 0);
        const ProcessRun run = run_as(c.runner, victim);
        if (c.replaced) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(IsCompletePng(victim));
            struct stat st {};
            ASSERT_EQ(stat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        } else {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "vortelis: cannot write snapshot '" + victim + "': Permission denied\n");
            EXPECT_EQ(Slurp(victim), "victim");
        }
        EXPECT_EQ(Listing(victims), std::set<std::string>{"victim.png"});
    }
    std::remove(through.c_str());
    std::remove(victim.c_str());
    rmdir(victims.c_str());
    rmdir(shared.c_str());
}

// A file given the first free name of a series never replaces anything at a name: not a
// user's file, not one that appeared while it was written, not a link that points nowhere.
TEST(OutputFiles, ANewFileTakesTheFirstFreeNameAndReplacesNothing) {
    const Folder folder;
    const auto series = [&](int n) {
        return folder.path + "/shot" + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png";
    };
    const auto write = [&](const std::string& bytes, std::string& why) {
        console::OutputFile out;
        if (!out.Open(series(1), why) || !out.Write(bytes.data(), bytes.size()))
            return std::string("(not written)");
        if (!out.CommitNew(series, why))
            return std::string("(not committed)");
        return out.target();
    };
    std::string why;
    EXPECT_EQ(write("first", why), series(1)) << why;
    EXPECT_EQ(write("second", why), series(2)) << why;
    // Taken meanwhile: between the opening and the commit.
    {
        console::OutputFile out;
        ASSERT_TRUE(out.Open(series(1), why)) << why;
        ASSERT_TRUE(out.Write("third", 5));
        Spit(series(3), "appeared meanwhile");
        symlink("nowhere", series(4).c_str());
        ASSERT_TRUE(out.CommitNew(series, why)) << why;
        EXPECT_EQ(out.target(), series(5));
    }
    EXPECT_EQ(Slurp(series(1)), "first");
    EXPECT_EQ(Slurp(series(2)), "second");
    EXPECT_EQ(Slurp(series(3)), "appeared meanwhile");
    EXPECT_EQ(Slurp(series(5)), "third");
    char link[64] = {};
    EXPECT_EQ(readlink(series(4).c_str(), link, sizeof link - 1), 7);
    EXPECT_STREQ(link, "nowhere");

    // Every name taken: nothing is written, the temporary file goes.
    const std::set<std::string> before = Listing(folder.path);
    {
        console::OutputFile out;
        ASSERT_TRUE(out.Open(series(1), why)) << why;
        ASSERT_TRUE(out.Write("fourth", 6));
        EXPECT_FALSE(out.CommitNew([&](int) { return series(1); }, why));
        EXPECT_NE(why.find("no free name"), std::string::npos) << why;
    }
    EXPECT_EQ(Listing(folder.path), before);
    EXPECT_EQ(Slurp(series(1)), "first");

    // The rename that refuses to replace.
    Spit(folder.path + "/from", "x");
    EXPECT_EQ(console::RenameNoReplace(folder.path + "/from", series(1)), EEXIST);
    EXPECT_EQ(console::RenameNoReplace(folder.path + "/from", folder.path + "/to"), 0);
    EXPECT_EQ(Slurp(folder.path + "/to"), "x");
    EXPECT_EQ(Listing(folder.path).count("from"), 0u);
}

// A recording killed outright at any moment, during the run or while its files are being
// finished, leaves the old file or a complete new one at the target, never a cut one; killed
// during the run, it leaves no temporary file either.
TEST(OutputFiles, AKilledRecordingNeverLeavesACutFile) {
    const int moments_ms[] = {30, 120, 400};
    const int after_end_ms[] = {0, 1, 3, 10, 30};
    int replaced = 0;
    auto check = [&](const Folder& folder) {
        const std::string now = Slurp(folder.gif());
        if (now != folder.old_gif) {
            EXPECT_TRUE(IsCompleteGif(folder.gif()));
            ++replaced;
        }
    };
    for (const int ms : moments_ms) {
        const Folder folder;
        RunningBinary program("vortelis/vortelis",
                              {"--headless", "--clock", "100", "--keys", "x0{Enter}{polls:99999999999}x",
                               "--record", folder.gif()});
        ASSERT_TRUE(program.WaitUntilCatching(SIGTERM));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        program.Signal(SIGKILL);
        EXPECT_EQ(program.Wait().status, 1000 + SIGKILL);
        EXPECT_EQ(Slurp(folder.gif()), folder.old_gif) << ms;
        // The recording's temporary file had no name: nothing is left of it (where the file
        // system has no such files, its hidden name is).
        if (TakesUnnamedFiles(folder.path)) {
            EXPECT_EQ(Listing(folder.path), (std::set<std::string>{"keep-too.gif", "keep.png", "old.gif"}))
                << ms;
        }
    }
    // Ended by SIGTERM, then killed while it may be writing the final frame.
    for (const int ms : after_end_ms) {
        const Folder folder;
        RunningBinary program("vortelis/vortelis",
                              {"--headless", "--clock", "100", "--keys", "x0{Enter}{polls:99999999999}x",
                               "--record", folder.gif()});
        ASSERT_TRUE(program.WaitUntilCatching(SIGTERM));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        program.Signal(SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        program.Signal(SIGKILL);
        program.Wait();
        check(folder);
    }
    RecordProperty("replaced", replaced);
}

bool IsJournal(const std::string& path, const char* program) {
    console::Journal journal;
    std::string error;
    return console::ReadJournalFile(path, program, journal, error) && journal.end.has_value();
}

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX] = {};
    return readlink(path.c_str(), target, sizeof target - 1) > 0 ? std::string(target) : std::string();
}

// A program started with standard input, output or error closed keeps those numbers for
// /dev/null, so that no output file gets one: a message written while the files are finished
// (here, the recording's failure under a file size limit) never lands in the snapshot or the
// journal.
TEST(OutputFiles, ClosedStandardDescriptorsNeverBecomeOutputFiles) {
    const std::vector<int> closings[] = {{2}, {1}, {0}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        std::string names;
        for (const int fd : closed)
            names.append(1, ' ').append(std::to_string(fd));
        SCOPED_TRACE("closed:" + names);
        const Folder folder;
        const std::string journal = folder.path + "/run.journal";
        const std::vector<std::string> outputs{"--snapshot", folder.png(), "--record",
                                               folder.gif(), "--journal",  journal};
        std::vector<std::string> args{"--headless", "--clock", "45000.5", "--keys",
                                      "x0{Enter}{polls:99999999999}x"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        {
            RunningBinary program("vortelis/vortelis", args, {{}, -1, false, closed});
            ASSERT_TRUE(program.WaitUntilCatching(SIGTERM));
            for (const int fd : closed)
                EXPECT_EQ(LinkTarget("/proc/" + std::to_string(program.pid()) + "/fd/" + std::to_string(fd)),
                          "/dev/null")
                    << fd;
            program.Signal(SIGTERM);
            EXPECT_EQ(program.Wait().status, 143);
        }
        EXPECT_TRUE(IsCompletePng(folder.png()));
        EXPECT_TRUE(IsCompleteGif(folder.gif()));
        EXPECT_TRUE(IsJournal(journal, "vortelis"));

        // vortelis after 40 frames: a recording of some 50 KB; the snapshot and the journal
        // take a few KB each.
        args = {"--headless", "--clock", "45000.5", "--keys", "x0{Enter}{polls:40}x"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        std::remove(journal.c_str());
        Spit(folder.gif(), folder.old_gif);
        RunningBinary limited("vortelis/vortelis", args, {{}, 20000, false, closed});
        const ProcessRun run = limited.Wait();
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(IsCompletePng(folder.png()));
        EXPECT_EQ(Slurp(folder.gif()), folder.old_gif);
        EXPECT_TRUE(IsJournal(journal, "vortelis"));
        EXPECT_EQ(Listing(folder.path),
                  (std::set<std::string>{"keep-too.gif", "keep.png", "old.gif", "run.journal"}));
    }
}

bool g_run_was_dispatching = false;
console::detail::Dispatcher* g_stand_in = nullptr;  // the core's dispatcher outside a run

void ThrowsBadAlloc() {
    console::SetScreenMode(13);
    console::SetViewport(10, 10, 100, 100, 0, 14);
    g_run_was_dispatching = &console::detail::CurrentDispatcher() != g_stand_in;
    throw std::bad_alloc();
}
void ThrowsSomethingElse() {
    throw 42;
}

// An exception that is not the program's end is one line, its own status, and the files are
// still finished; the run's dispatcher is no longer the core's.
TEST(OutputFiles, AnUnexpectedExceptionStillFinishesTheFiles) {
    const struct {
        console::ProgramBody body;
        std::string message;
    } cases[] = {
        {ThrowsBadAlloc, "vortelis: internal error: std::bad_alloc\n"},
        {ThrowsSomethingElse, "vortelis: internal error: an unknown exception\n"},
    };
    g_run_was_dispatching = false;
    g_stand_in = &console::detail::CurrentDispatcher();
    for (const auto& c : cases) {
        const Folder folder;
        const auto run = suite_test::RunHeadless("vortelis", c.body,
                                                 {"--snapshot", folder.png(), "--record", folder.gif()});
        EXPECT_EQ(run.status, console::kExitInternal);
        EXPECT_EQ(run.error_output, c.message);
        EXPECT_TRUE(IsCompletePng(folder.png()));
        EXPECT_TRUE(IsCompleteGif(folder.gif()));
        EXPECT_EQ(&console::detail::CurrentDispatcher(), g_stand_in);
    }
    EXPECT_TRUE(g_run_was_dispatching);
}

// The first signal is noted for the host; a second one before the final writing ends the
// process at once and takes the temporary files with it; once the final writing has begun,
// signals only wait.
TEST(OutputFilesDeathTest, SignalsDuringTheRunAndDuringTheFinalWriting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Folder folder;
    EXPECT_EXIT(
        {
            console::TerminationSignals signals;
            console::OutputFile out;
            std::string why;
            if (!out.Open(folder.png(), why))
                _exit(10);
            raise(SIGTERM);
            if (console::ReceivedTerminationSignal() != SIGTERM)
                _exit(11);
            raise(SIGINT);
            _exit(12);
        },
        testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(Listing(folder.path), (std::set<std::string>{"keep-too.gif", "keep.png", "old.gif"}));
    EXPECT_EQ(Slurp(folder.png()), folder.old_png);

    EXPECT_EXIT(
        {
            console::TerminationSignals signals;
            raise(SIGINT);
            signals.HoldForFinalWriting();
            raise(SIGTERM);
            raise(SIGINT);
            _exit(console::ReceivedTerminationSignal() == SIGINT ? 0 : 13);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace

// The figures the README and the docs give that a run or a file can measure, measured again:
// the gallery's file sizes, the recordings' sizes and frames (docs/recording.md gives each one's
// command), and the operations each program's run takes. A figure that has drifted from what
// its command measures fails here.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/test_support.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Doc(const std::string& name) {
    const std::string text = Slurp(std::string(SUITE_SOURCE_DIR) + "/" + name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

long long SizeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// A size as the docs write it: "104 KB" (1000 bytes), "7.7 MB" (10^6 bytes, one decimal).
std::string Written(long long bytes) {
    char text[32];
    if (bytes >= 1'000'000)
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%lld KB", (bytes + 500) / 1000);
    return text;
}

// The rows of the Markdown table that begins with `header`, each as its cells (trimmed),
// the header and the rule left out.
std::vector<std::vector<std::string>> TableRows(const std::string& text, const std::string& header) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = text.find(header);
    if (at == std::string::npos)
        return rows;
    at = text.find('\n', at);      // past the header
    at = text.find('\n', at + 1);  // past the rule
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '|') {
        const std::size_t end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 2, end - at - 2);  // without the first bar
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (std::size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 2) {
            std::string cell = line.substr(from, bar - from);
            while (!cell.empty() && cell.front() == ' ')
                cell.erase(cell.begin());
            cells.push_back(cell);
        }
        rows.push_back(cells);
        at = end;
    }
    return rows;
}

std::string WithoutCommas(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

// The words of a command as a shell splits them, for the plain commands of the docs: blanks
// part them, single quotes keep what is between them.
std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (const char c : command) {
        if (c == '\'') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

// The figures of the gallery, in the README and in docs/gallery.md: "Sizes: vortelis.png 16 KB,
// ...; 367 KB in all". Each file as it is committed, and every one of them.
TEST(DocFigures, TheGallerysSizesAreItsFiles) {
    const std::string gallery = std::string(SUITE_SOURCE_DIR) + "/docs/gallery/";
    const std::set<std::string> files = suite_test::Listing(gallery);
    for (const std::string doc : {"README.md", "docs/gallery.md"}) {
        SCOPED_TRACE(doc);
        std::string text = Doc(doc);
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        const std::size_t begin = text.find("Sizes: ");
        ASSERT_NE(begin, std::string::npos);
        const std::size_t semicolon = text.find("; ", begin);
        const std::size_t in_all = text.find(" KB in all", semicolon);
        ASSERT_NE(in_all, std::string::npos);
        const std::string list = text.substr(begin + 7, semicolon - begin - 7) + ", ";
        std::set<std::string> named;
        long long total = 0;
        for (std::size_t from = 0, comma; (comma = list.find(", ", from)) != std::string::npos;
             from = comma + 2) {
            const std::string item = list.substr(from, comma - from);  // "vortelis.png 16 KB"
            const std::string name = item.substr(0, item.find(' '));
            const long long bytes = SizeOf(gallery + name);
            EXPECT_EQ(item.substr(item.find(' ') + 1), Written(bytes)) << name << ": " << bytes << " bytes";
            named.insert(name);
            total += bytes;
        }
        EXPECT_EQ(named, files);
        EXPECT_EQ(text.substr(semicolon + 2, in_all - semicolon - 2) + " KB", Written(total))
            << total << " bytes in all";
    }
}

// docs/recording.md's table of sizes, each recording made again with its command: its size and
// its frames; and the README's rows, the same recordings by program and frames, give the same.
TEST(DocFigures, TheRecordingsAreTheSizesGiven) {
    const std::vector<std::vector<std::string>> rows =
        TableRows(Doc("docs/recording.md"), "| recording | made with | frames | file |");
    std::map<std::string, std::string> measured;  // "program frames": the size as written
    const std::string gif = suite_test::TempPath("figure.gif");
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const std::string command = row[1].substr(1, row[1].size() - 2);  // inside its backticks
        SCOPED_TRACE(command);
        std::vector<std::string> words = Words(command);
        ASSERT_GE(words.size(), 2u);
        const std::string program = words[0];
        std::vector<std::string> args{"--headless", "--clock", "45000.5", "--record", gif};
        args.insert(args.end(), words.begin() + 1, words.end());
        const auto run = suite_test::RunBinary(program + "/" + program, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string frames = WithoutCommas(row[2]);
        const suite_test::Animation animation = suite_test::Decode(gif);
        ASSERT_TRUE(animation.ok) << animation.error;
        EXPECT_EQ(std::to_string(animation.frames.size()), frames);
        const std::string size = Written(SizeOf(gif));
        EXPECT_EQ(row[3], size) << SizeOf(gif) << " bytes";
        measured[program + " " + frames] = size;
    }
    std::remove(gif.c_str());
    EXPECT_EQ(measured.size(), 7u) << "the table's rows were not all read";

    int read = 0;
    for (const std::vector<std::string>& row : TableRows(Doc("README.md"), "| recording | frames | file |")) {
        ASSERT_EQ(row.size(), 3u);
        ASSERT_EQ(row[0].front(), '`') << row[0];
        const std::string key = row[0].substr(1, row[0].find('`', 1) - 1) + " " + WithoutCommas(row[1]);
        ASSERT_TRUE(measured.count(key)) << "the README's " << key << " frames is not in docs/recording.md";
        EXPECT_EQ(row[2], measured[key]) << key;
        ++read;
    }
    EXPECT_EQ(read, 5) << "the README's rows were not all read";
}

// The operations the README's table of paces gives, against a journal's end line for the run
// the README names.
TEST(DocFigures, TheOperationCountsAreTheRunsOwn) {
    const std::string readme = Doc("README.md");
    const std::string journal = suite_test::TempPath("figure.journal");
    const auto operations = [&](const std::string& program, const std::string& keys) -> double {
        const auto run =
            suite_test::RunBinary(program + "/" + program,
                                  {"--headless", "--clock", "45000.5", "--keys", keys, "--journal", journal});
        EXPECT_EQ(run.status, 0) << run.err;
        // The last line: "end OPERATIONS 0".
        const std::string text = Slurp(journal);
        const std::size_t end = text.rfind("\nend ");
        EXPECT_NE(end, std::string::npos) << text;
        return end == std::string::npos ? -1 : std::stod(text.substr(end + 5));
    };
    const auto thousands = [](double n) {
        const long long rounded = std::llround(n / 10'000) * 10;  // to ten thousand, as "260,000"
        return std::to_string(rounded) + ",000";
    };
    const auto in_readme = [&](const std::string& figure) {
        EXPECT_NE(readme.find(figure), std::string::npos) << "the README does not say: " << figure;
    };
    const double vortelis = operations("vortelis", "x0{Enter}{polls:300}x");
    in_readme("(frames 1 to 301: " + std::to_string(std::llround(vortelis / 1e6)) + " million)");
    const double maredune = operations("maredune", "x{polls:199998}x");
    in_readme(std::to_string(std::llround(maredune / 199'999)) + " a step, about a million a cycle");
    EXPECT_LT(std::abs(maredune - 1e6), 5e4) << maredune;
    const double talviren = operations("talviren", "1{Enter}-1{Enter}{polls:999999}x");
    in_readme(std::to_string(std::llround(talviren / 1e6)) + " a pass");
    const double quensari = operations("quensari", "{Enter}{polls:1}x");
    in_readme("(n = 50: " + thousands(quensari) + ")");
    const double pelloran = operations("pelloran", "{polls:4100}x");
    in_readme(std::to_string(std::llround(pelloran / 1000)) + ",000 for the picture");
    std::remove(journal.c_str());
}

}  // namespace

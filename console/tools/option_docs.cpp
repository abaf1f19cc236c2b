// console_option_docs: the host options of the console's table (console/src/run/options.cpp)
// as the manual pages and the README list them.
//
//   console_option_docs manual TEMPLATE PAGE   PAGE is TEMPLATE with the options at its marker line
//   console_option_docs markdown TEMPLATE OUT  the same for a Markdown file (the programs' README)
//   console_option_docs readme README          fails when README's options are not the table's
//   console_option_docs readme README --update writes the table's options into README
//
// The build makes every manual page and the installed programs' README with the first two
// forms (cmake/install.cmake); a test runs the third, so that the source tree's README cannot
// fall behind the table.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/options.h"

namespace {

using console::HostOption;
using console::OptionGroup;

constexpr OptionGroup kGroups[] = {OptionGroup::Input, OptionGroup::Files, OptionGroup::Window,
                                   OptionGroup::Pace, OptionGroup::Help};

constexpr std::string_view kManualMarker = ".\\\" (the options: console_option_docs writes them here)";
constexpr std::string_view kMarkdownMarker = "<!-- the options -->";
constexpr std::string_view kReadmeBegin =
    "<!-- The options, made from the console's option table (console/src/run/options.cpp) by "
    "console_option_docs: `build/console/console_option_docs readme README.md --update` -->";
constexpr std::string_view kReadmeEnd = "<!-- The end of the options -->";

constexpr struct {
    unsigned bit;
    const char* manual;  // "Only headless and in a window."
    const char* readme;  // "headless, window"
} kHosts[] = {
    {console::kHeadlessHost, "headless", "headless"},
    {console::kWindowHost, "in a window", "window"},
    {console::kWebHost, "in the page", "page"},
};

// "--record-every" as man writes it: \- for every minus, which is then not a hyphen.
std::string ManDashes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '-')
            out += '\\';
        out += c;
    }
    return out;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A table cell's text: a bar would end the cell, in code too.
std::string Cell(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

std::string ManualOptions() {
    std::string text;
    for (const OptionGroup group : kGroups) {
        text += ".SS \"" + std::string(console::GroupName(group).heading) + "\"\n";
        for (const HostOption& option : console::HostOptionTable()) {
            if (option.group != group)
                continue;
            text += ".TP\n";
            if (!option.value.empty())
                text += ".BI " + ManDashes(option.name) + " \" " + Lower(option.value) + "\"\n";
            else if (!option.alias.empty())
                text += ".BR " + ManDashes(option.name) + " \", \" " + ManDashes(option.alias) + "\n";
            else
                text += ".B " + ManDashes(option.name) + "\n";
            text += std::string(option.manual) + "\n";
            if (option.hosts != console::kEveryHost) {
                std::string where;
                for (const auto& host : kHosts) {
                    if (!(option.hosts & host.bit))
                        continue;
                    where += where.empty() ? "Only " : " and ";
                    where += host.manual;
                }
                text += where + ".\n";
            }
        }
    }
    return text;
}

std::string ReadmeOptions() {
    std::string text;
    for (const OptionGroup group : kGroups) {
        text += "\n**" + std::string(console::GroupName(group).heading) + "**\n\n";
        text += "| option | where | meaning |\n|---|---|---|\n";
        for (const HostOption& option : console::HostOptionTable()) {
            if (option.group != group)
                continue;
            std::string usage(option.name);
            if (!option.value.empty())
                usage += " " + std::string(option.value);
            if (!option.alias.empty())
                usage += "`, `" + std::string(option.alias);
            std::string where;
            for (const auto& host : kHosts) {
                if (!(option.hosts & host.bit))
                    continue;
                where += where.empty() ? "" : ", ";
                where += host.readme;
            }
            if (option.hosts == console::kEveryHost)
                where = "all";
            text += "| `" + Cell(usage) + "` | " + where + " | " + Cell(option.summary) + " |\n";
        }
    }
    return text + "\n";
}

bool Slurp(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool Spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// OUT is TEMPLATE with its marker line replaced by the options.
int Fill(const std::string& template_path, const std::string& page_path, std::string_view marker_line,
         const std::string& options) {
    std::string text;
    if (!Slurp(template_path, text)) {
        std::cerr << "console_option_docs: cannot read " << template_path << "\n";
        return 1;
    }
    const std::string marker = std::string(marker_line) + "\n";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos || text.find(marker, at + 1) != std::string::npos) {
        std::cerr << "console_option_docs: " << template_path << " needs the line '" << marker_line
                  << "' once\n";
        return 1;
    }
    text.replace(at, marker.size(), options);
    if (!Spit(page_path, text)) {
        std::cerr << "console_option_docs: cannot write " << page_path << "\n";
        return 1;
    }
    return 0;
}

int Readme(const std::string& path, bool update) {
    std::string text;
    if (!Slurp(path, text)) {
        std::cerr << "console_option_docs: cannot read " << path << "\n";
        return 1;
    }
    const std::string begin = std::string(kReadmeBegin) + "\n", end = std::string(kReadmeEnd) + "\n";
    const std::size_t from = text.find(begin);
    const std::size_t to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) {
        std::cerr << "console_option_docs: " << path << " needs the lines\n" << begin << end;
        return 1;
    }
    const std::size_t start = from + begin.size();
    const std::string listed = text.substr(start, to - start), made = ReadmeOptions();
    if (listed == made)
        return 0;
    if (update) {
        text.replace(start, to - start, made);
        return Spit(path, text) ? 0 : 1;
    }
    // The first line that differs.
    std::istringstream listed_lines(listed), made_lines(made);
    std::string in_readme, in_table;
    while (std::getline(listed_lines, in_readme) && std::getline(made_lines, in_table) &&
           in_readme == in_table) {
    }
    std::cerr << "console_option_docs: the options in " << path << " are not those of the console's table:\n"
              << "  README: " << in_readme << "\n  table:  " << in_table << "\n"
              << "update them with: build/console/console_option_docs readme README.md --update\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "manual")
        return Fill(args[1], args[2], kManualMarker, ManualOptions());
    if (args.size() == 3 && args[0] == "markdown")
        return Fill(args[1], args[2], kMarkdownMarker, ReadmeOptions());
    if ((args.size() == 2 || (args.size() == 3 && args[2] == "--update")) && args[0] == "readme")
        return Readme(args[1], args.size() == 3);
    std::cerr << "usage: console_option_docs manual|markdown TEMPLATE OUT | readme README [--update]\n";
    return 2;
}

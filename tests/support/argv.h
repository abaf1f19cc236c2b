#pragma once
// A command line as main gets it, for runs in-process and spawned processes alike.
#include <string>
#include <vector>

namespace suite_test {

// Pointers into args, which must outlive them, ended by a null pointer.
inline std::vector<char*> ArgvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace suite_test

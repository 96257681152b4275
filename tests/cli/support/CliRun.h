// Running the command line inside a test, and the small file helpers its
// tests share.
#pragma once

#include "cli/Commands.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// What one run of the command line gave.
struct Result {
    int status;
    std::string out, err;
};

inline Result cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = pigmenta::cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace testsupport

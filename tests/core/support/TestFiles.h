// Files for the tests: a file's bytes, the lines of a text, the fixture files
// of a slicer, and a temporary folder of a test's own.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace testsupport {

// Every byte of `file` as it is on disk; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a text ended by LF or CR LF, without their ends; a last line
// without an end counts, an empty text has none.
inline std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        begin = end + 1;
    }
    return lines;
}

// The G-code fixtures (files ending in .gcode in PIGMENTA_FIXTURES) whose
// name starts with `prefix` ("" for all), sorted by name; none when the
// folder is absent.
inline std::vector<std::filesystem::path> fixtureFiles(const std::string& prefix = "") {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    if (!std::filesystem::is_directory(PIGMENTA_FIXTURES, error)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(PIGMENTA_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".gcode") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A folder under the system's temporary folder named `stem` and this
// process's id, created on construction and removed with all it holds on
// destruction. Tests that run in one process give it different stems.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem)
        : path_(std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;  // a destructor must not throw; a leftover folder is harmless
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport

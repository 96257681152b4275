// Runs a fuzz target over stored inputs, once each: a replay, not a search.
// Arguments are files or folders (searched through); a missing one is passed
// over, so the fixtures folder may be named where it is absent. A file larger
// than kWhole bytes is given as three cuts of kCut bytes (its start, middle and
// end), as the fuzz seeds are made from such files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWhole = 64 * 1024;
constexpr std::size_t kCut = 4 * 1024;

void run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::size_t replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= kWhole) {
        run(bytes);
        return 1;
    }
    run(bytes.substr(0, kCut));
    run(bytes.substr(bytes.size() / 2, kCut));
    run(bytes.substr(bytes.size() - kCut));
    return 3;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::size_t inputs = 0;
    for (int a = 1; a < argc; ++a) {
        const fs::path root = argv[a];
        std::error_code ec;
        if (fs::is_regular_file(root, ec)) {
            inputs += replay(root);
            continue;
        }
        if (!fs::is_directory(root, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) inputs += replay(file);
    }
    std::printf("%zu inputs replayed\n", inputs);
    return 0;
}

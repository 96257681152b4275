// Every input a user can get wrong, through the command line: each is refused
// with status 1 and one line on stderr, and nothing is written.
#include "support/CliRun.h"
#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testsupport;
using pigmenta::cli::run;

namespace {

std::string gcode() {
    std::string g = "G28\nG0 X100.0 Y100.0 Z0.2\n";
    for (int layer = 0; layer < 5; ++layer)
        g += ";LAYER:" + std::to_string(layer) + "\nG0 X100.0 Y100.0 Z" + std::to_string(2 + 2 * layer) +
             ".0\n;TYPE:WALL-OUTER\nG1 X101.0 Y100.0 E1\n";
    return g;
}

// These are the fields of an operation other than the layer range and Colore1, so each case
// changes only those two.
const std::string kRest = R"("checkGradiente": false, "comboestrusore": 0, "combocolore": 0,
    "colore2": {"M": 0, "Y": 100, "C": 0})";
// This builds a plan with one operation: the given layer fields, kRest, then Colore1 last.
std::string planWith(const std::string& layers, const std::string& colour1) {
    return R"({"operations": [{)" + layers + ", " + kRest + R"(, "Colore1": )" + colour1 + "}]}";
}
const std::string kLayers = R"("layer_inizio": 1, "Layer_fine": 3)";
const std::string kBlue = R"({"M": 0, "Y": 0, "C": 100})";

std::string manyOperations(std::size_t count) {
    const std::string op = R"({"layer_inizio":1,"Layer_fine":3,"checkGradiente":false,"comboestrusore":0,)"
                           R"("combocolore":0,"Colore1":{"M":0,"Y":0,"C":100},"colore2":{"M":0,"Y":100,"C":0}})";
    std::string text;
    // At a million operations the text runs well over 100 MB, so it is reserved once. The 20 extra
    // bytes cover the wrapper around the list.
    text.reserve(count * (op.size() + 1) + 20);
    text += R"({"operations":[)";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += op;
    }
    return text + "]}";
}

class BadInput : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test name keep concurrent runs and different tests out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("pigmenta-bad-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // This clears anything left by an earlier run that stopped before TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!fs::exists(dir)) return;
        // A folder made read-only by a case must be writable again to go.
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // Paths are taken relative to dir and listed recursively, so comparing two listings catches
    // any file made or removed anywhere, temporaries included.
    std::set<std::string> names(const fs::path& folder) const {
        std::set<std::string> n;
        for (const auto& e : fs::recursive_directory_iterator(folder)) n.insert(fs::relative(e.path(), dir).string());
        return n;
    }
};

}  // namespace

TEST_F(BadInput, EachIsRefusedWithOneLineAndNothingWritten) {
    struct Case {
        const char* name;
        std::function<std::string()> gcode;  // the input's bytes; null: make it with `prepare`
        std::string plan;                    // empty: a good plan
        std::string message;                 // part of the one line
        // Makes the input or the target a case needs; returns false to skip the case.
        std::function<bool(const fs::path& input, fs::path& output)> prepare = nullptr;
        bool inPlaceToo = true;  // also try --in-place on the input
    };
    const std::string goodPlan = planWith(kLayers, kBlue);
    const Case cases[] = {
        {"empty file", [] { return std::string(); }, "", "not a G-code text file (the file is empty)"},
        {"blank lines", [] { return std::string("\n\r\n   \n\n"); }, "", "not a G-code text file (no G-code command"},
        {"binary", [] { return std::string("\x7f" "ELF\x02\x01\x01\0\0\0G1 X1\n", 16); }, "",
         "not a G-code text file (a NUL byte at offset 7)"},
        {"a 50 MB line without a newline", [] { return std::string(50 << 20, 'a'); }, "",
         "not a G-code text file (no G-code command"},
        {"layer 10^9", [] { return gcode() + ";LAYER:1000000000\nG1 X1\n"; }, "",
         ":23: Numero di layer troppo grande: 1000000000"},
        {"4 GiB or more", nullptr, "", "è troppo grande: 4294967296 byte",
         [](const fs::path& input, fs::path&) {
             // ftruncate to 2^32 makes a sparse file of 4294967296 bytes without writing them. A
             // filesystem that refuses returns false, and the case is skipped.
             const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
             const bool made = fd >= 0 && ::ftruncate(fd, off_t{1} << 32) == 0;
             if (fd >= 0) ::close(fd);
             return made;
         }},
        {"not a regular file", nullptr, "", "non è un file regolare", [](const fs::path& input, fs::path&) { return ::mkfifo(input.c_str(), 0644) == 0; },
         false},
        {"plan with NaN", gcode, planWith(kLayers, R"({"M": NaN, "Y": 0, "C": 0})"),
         "operation 0, field \"Colore1.M\": not valid JSON"},
        {"plan with 1e309", gcode, planWith(kLayers, R"({"M": 1e309, "Y": 0, "C": 0})"),
         "operation 0, field \"Colore1.M\": number out of range"},
        {"negative weight", gcode, planWith(kLayers, R"({"M": -1, "Y": 0, "C": 0})"),
         "operation 0, field \"Colore1.M\": must be within 0 and 100"},
        {"weight over 100", gcode, planWith(kLayers, R"({"M": 0, "Y": 100.5, "C": 0})"),
         "operation 0, field \"Colore1.Y\": must be within 0 and 100"},
        {"wrong type", gcode, planWith(kLayers, R"({"M": "50", "Y": 0, "C": 0})"),
         "operation 0, field \"Colore1.M\": must be a number"},
        {"duplicate key", gcode, planWith(R"("layer_inizio": 1, "Layer_fine": 3, "Layer_fine": 4)", kBlue),
         "operation 0, field \"Layer_fine\": given twice"},
        {"layer beyond 32 bits", gcode, planWith(R"("layer_inizio": 1, "Layer_fine": 18446744073709551615)", kBlue),
         "operation 0, field \"Layer_fine\": must be within -2147483648 and 2147483647"},
        {"10^6 operations", gcode, manyOperations(1'000'000), "too many operations (more than 100000)", nullptr,
         false},
        {"output is a folder", gcode, "", "Is a directory",
         [](const fs::path&, fs::path& output) { return fs::create_directory(output); }, false},
        {"output in a missing folder", gcode, "", "No such file or directory",
         [](const fs::path& input, fs::path& output) {
             // The folder "missing" is never created.
             output = input.parent_path() / "missing" / "out.gcode";
             return true;
         },
         false},
        {"output in a read-only folder", gcode, "", "Permission denied",
         [](const fs::path& input, fs::path& output) {
             const fs::path locked = input.parent_path() / "locked";
             fs::create_directory(locked);
             fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
             output = locked / "out.gcode";
             // Where permissions do not bind (the superuser) the case says nothing.
             const int probe = ::open((locked / "probe").c_str(), O_WRONLY | O_CREAT, 0644);
             // When the probe cannot be created, the lock holds and the case runs. When it can (as
             // the superuser), the case is skipped.
             if (probe < 0) return true;
             ::close(probe);
             fs::remove(locked / "probe");
             return false;
         },
         false},
        {"read-only target", gcode, "", "file di sola lettura",
         [](const fs::path& input, fs::path& output) {
             // Both the target and the input are made read-only. inPlaceToo stays true, so
             // --in-place on the read-only input is tried as well.
             writeFile(output, "old");
             ::chmod(output.c_str(), 0444);
             ::chmod(input.c_str(), 0444);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder: calling SetUp again removes dir and makes it anew.
        // TearDown is called the same way at the end of each case.
        SetUp();
        const fs::path input = dir / "in.gcode", plan = dir / "plan.json";
        fs::path output = dir / "out.gcode";
        // An empty plan field means the good plan.
        writeFile(plan, c.plan.empty() ? goodPlan : c.plan);
        // When gcode is null, the input is left for prepare to make.
        if (c.gcode) writeFile(input, c.gcode());
        if (c.prepare && !c.prepare(input, output)) {
            std::cout << "skipped: " << c.name << "\n";
            TearDown();
            continue;
        }
        const auto before = names(dir);
        const std::string outputBefore = fs::is_regular_file(output) ? readFile(output) : "";
        // The 4 GiB file is not read into memory. A FIFO is not a regular file, and reading one
        // would block.
        const bool inputIsFile = fs::is_regular_file(input) && fs::file_size(input) < (std::uintmax_t{1} << 30);
        const std::string inputBefore = inputIsFile ? readFile(input) : "";

        std::vector<std::vector<std::string>> commands = {
            {"apply", "--plan", plan.string(), input.string(), "-o", output.string()}};
        if (c.inPlaceToo) commands.push_back({"apply", "--plan", plan.string(), "--in-place", input.string()});
        for (const auto& args : commands) {
            std::ostringstream out, err;
            // run returns the exit status, and every bad input must give 1.
            EXPECT_EQ(run(args, out, err), 1) << err.str();
            const std::string e = err.str();
            // rfind with position 0 matches only at the start, so this checks the prefix.
            EXPECT_EQ(e.rfind("pigmenta-cli: ", 0), 0u) << e;
            // Exactly one newline means exactly one line.
            EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
            EXPECT_NE(e.find(c.message), std::string::npos) << e << "\n  expected: " << c.message;
            EXPECT_EQ(out.str(), "");
            // Nothing may be created or removed, temporary files included.
            EXPECT_EQ(names(dir), before);
            if (fs::is_regular_file(output)) {
                EXPECT_EQ(readFile(output), outputBefore);
            }
            if (inputIsFile) {
                // EXPECT_TRUE reports a mismatch without printing both contents, which for the 50
                // MB case would be huge.
                EXPECT_TRUE(readFile(input) == inputBefore);
            }
        }
        TearDown();
    }
}

// Saving over the loaded file itself with -o is the same as --in-place: the
// file is replaced only once the new one is complete, and it is complete.
TEST_F(BadInput, OutputNamingTheInputGivesTheCompleteResult) {
    const fs::path input = dir / "in.gcode", plan = dir / "plan.json", other = dir / "other.gcode";
    writeFile(input, gcode());
    writeFile(plan, planWith(kLayers, kBlue));
    std::ostringstream out, err;
    // This first run writes a reference result to another file for comparison.
    ASSERT_EQ(run({"apply", "--plan", plan.string(), input.string(), "-o", other.string()}, out, err), 0) << err.str();
    ASSERT_EQ(run({"apply", "--plan", plan.string(), input.string(), "-o", input.string()}, out, err), 0) << err.str();
    // out and err are shared by both runs, so an empty err means neither run wrote an error.
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(readFile(input), readFile(other));
    // The result holds the mixing commands from the plan, with CRLF line ends.
    EXPECT_NE(readFile(input).find("M163 S2 P1.0\r\nM164 S0\r\n"), std::string::npos);
    // No temporary file from the replacement remains.
    EXPECT_EQ(names(dir), (std::set<std::string>{"in.gcode", "plan.json", "other.gcode"}));
}

// Memory running out while a file loads is one line naming the file, not a
// bare "std::bad_alloc" (or a crash).
TEST_F(BadInput, RunningOutOfMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    const fs::path input = dir / "blank.gcode", err = dir / "err.txt";
    // Thirty million lines: the text alone needs more than the limit below,
    // in which the program itself starts well.
    writeFile(input, "G1 X1\n" + std::string(30'000'000, '\n'));
    // ulimit -v counts kibibytes, so the process gets about 30 MB of address space, which is less
    // than the 30 million newlines of text.
    const std::string command = "ulimit -v 30000; exec " + std::string(PIGMENTA_CLI) + " info " + input.string() +
                                " > /dev/null 2> " + err.string();
    const int status = std::system(("sh -c '" + command + "'").c_str());
    const std::string message = readFile(err);
    // WIFEXITED is false when the process was killed by a signal, for instance by a crash.
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end by itself";
    // Where the limit still lets the file load, there is no failure to check.
    if (WEXITSTATUS(status) == 0) {
        GTEST_SKIP() << "the file loaded within the limit";
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(message, "pigmenta-cli: Memoria insufficiente per leggere il file \"" + input.string() + "\"\n");
#endif
}

// Where the address space leaves no room for a second thread's stack, the
// file is read on the one thread there is, with the same result.
TEST_F(BadInput, AFileLoadsWithoutASecondThread) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    const fs::path input = dir / "small.gcode", out = dir / "out.txt";
    writeFile(input, ";LAYER:0\n;TYPE:SKIN\nG0 X1 Y1 Z0.2\nG1 X2 Y1 E1\n;LAYER:1\nG1 X2 Y2 Z0.4 E2\n");
    // 2>&1 sends any error into the same file, so a failure shows its message. About 10 MB of
    // address space is left.
    const std::string command = "ulimit -v 10000; exec " + std::string(PIGMENTA_CLI) + " info --json " +
                                input.string() + " > " + out.string() + " 2>&1";
    const int status = std::system(("sh -c '" + command + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(out);
    // The file has two ;LAYER markers, so two layers are expected.
    EXPECT_NE(readFile(out).find("\"layers\": 2,"), std::string::npos) << readFile(out);
#endif
}

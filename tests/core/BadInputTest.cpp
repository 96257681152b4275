// What the core does with input a user can get wrong: files that are no
// G-code text, files that are no files, plan texts beyond the ranges the plan
// can hold, and targets that must not be replaced.
#include "gcode/AtomicFile.h"
#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/InputCheck.h"
#include "gcode/SaveError.h"
#include "plan/PlanFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace pigmenta;
namespace fs = std::filesystem;

namespace {

// Two fixed colour arguments for the reader and writer, shared by every test that needs one.
const coloreMYC kA{100, 0, 0, "0"}, kB{0, 100, 0, "0"};

// Gives each test its own empty folder, named from the process id and the test name so concurrent
// runs and tests don't collide; anything left from an earlier run is removed first, and the whole
// folder on teardown.
class Folder : public ::testing::Test {
protected:
    fs::path dir_;
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pigmenta-bad-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream closes at the end of the statement, so the file is complete by the time the
    // caller uses the returned path.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Names of every entry in the folder, compared after a refused save to show no extra file was
    // left behind.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }
};

// Expects the read to end in a LoadError carrying line number 0 and returns its message; a read
// that succeeds returns an empty string, so the caller's search for a phrase fails.
std::string loadError(const fs::path& file) {
    try {
        readGcodeFile(file, kA, kB);
    } catch (const LoadError& e) {
        EXPECT_EQ(e.lineNumber(), 0u) << e.what();
        return e.what();
    }
    return "";
}

}  // namespace

// A case with a null reason must pass the check; every other case must be refused with exactly
// "f.gcode: not a G-code text file " followed by its bracketed reason.
TEST(InputCheck, TellsGcodeTextFromAnythingElse) {
    struct Case {
        std::string bytes;
        const char* why;  // nullptr: accepted
    };
    // Six bytes of "G1 X1\n" plus 70000 letters put the NUL at offset 70006, beyond the first
    // 65536 bytes.
    std::string lateNul = "G1 X1\n" + std::string(70000, 'a');
    lateNul += '\0';
    const Case cases[] = {
        {"G1 X1 Y2\n", nullptr},
        {";FLAVOR:Marlin\n;comment\n\n  M104 S200\n", nullptr},
        {"N10 G28*33\n", nullptr},
        {"\tt0\n", nullptr},
        {"; only a comment\n" + std::string(1000, '\n') + "g1", nullptr},
        {lateNul, nullptr},  // a NUL past the first 64 KiB is left to the reader
        {"", "(the file is empty)"},
        {"\n\n\r\n   \n", "(no G-code command in it)"},
        {";LAYER:0\n;TYPE:SKIN\nX1 Y1\nGX\nMove 1\n", "(no G-code command in it)"},
        {std::string("G1 X1\n\0\x01\x02", 9), "(a NUL byte at offset 6)"},
        {std::string(50, 'x') + "G1", "(no G-code command in it)"},
    };
    for (const Case& c : cases) {
        if (!c.why) {
            // Only the first 40 bytes are printed on failure, keeping the 70000-byte case
            // readable.
            EXPECT_NO_THROW(checkGcodeText(c.bytes, "f.gcode")) << testing::PrintToString(c.bytes.substr(0, 40));
            continue;
        }
        try {
            checkGcodeText(c.bytes, "f.gcode");
            ADD_FAILURE() << "accepted " << testing::PrintToString(c.bytes.substr(0, 40));
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("f.gcode: not a G-code text file ") + c.why);
        }
    }
}

// A device and a FIFO are refused as not regular files without being read, while an empty file and
// one holding NUL bytes are refused by the text check instead.
TEST_F(Folder, TheFileReaderRefusesWhatIsNoGcodeFileBeforeReadingIt) {
    EXPECT_NE(loadError("/dev/zero").find("non è un file regolare"), std::string::npos);
    const fs::path fifo = dir_ / "pipe.gcode";
    // The pipe is made inside the test folder, so TearDown removes it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer: a read would wait for ever.
    EXPECT_NE(loadError(fifo).find("non è un file regolare"), std::string::npos);
    EXPECT_NE(loadError(write("empty.gcode", "")).find("not a G-code text file"), std::string::npos);
    EXPECT_NE(loadError(write("bin.gcode", std::string("\x7f" "ELF\0\0", 6))).find("not a G-code text file"),
              std::string::npos);
}

TEST_F(Folder, AByte26InsideTheTextIsKeptAndTheSaveIsComplete) {
    // A byte 26 in a comment ends nothing: every line after it is read and saved.
    const fs::path file = write("sub.gcode", ";LAYER:0\nG0 X1 Y1 Z0.2 ; a \x1a here\n;LAYER:1\nG0 X2 Y2 Z0.4\n\x1a\r\n");
    const ReadResult r = readGcodeFile(file, kA, kB);
    // The trailing line holding only byte 26 and CRLF is expected to give no entry, leaving four
    // entries from the four other lines.
    ASSERT_EQ(r.codice.size(), 4u);
    EXPECT_EQ(r.codice[1], "G0 X1 Y1 Z0.2 ; a \x1a here");
    EXPECT_EQ(r.codice[3], "G0 X2 Y2 Z0.4");
    EXPECT_EQ(r.cont_layer, 2);
}

TEST(PlanFile, RefusesValuesThePlanCannotHold) {
    const std::string good = R"("checkGradiente": false, "comboestrusore": 0, "combocolore": 0,
        "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 100, "C": 0}})";
    // Puts a valid operation first and `first` second; the messages name the faulty one "operation
    // 1", so operations are numbered from 0.
    const auto plan = [&](const std::string& first) { return R"({"operations": [{"layer_inizio": 0, "Layer_fine": 3, )" + good + ", " + first + "]}"; };
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {plan(R"({"layer_inizio": 0, "Layer_fine": 18446744073709551615, )" + good),
         "p.json: operation 1, field \"Layer_fine\": must be within -2147483648 and 2147483647"},
        {plan(R"({"layer_inizio": -2147483649, "Layer_fine": 1, )" + good),
         "p.json: operation 1, field \"layer_inizio\": must be within -2147483648 and 2147483647"},
        {plan(R"({"layer_inizio": 0, "Layer_fine": 1, "checkGradiente": false, "comboestrusore": 0, "combocolore": 0,
                  "Colore1": {"M": 1e309, "Y": 0, "C": 0}})"),
         "p.json: operation 1, field \"Colore1.M\": number out of range"},
        {plan(R"({"layer_inizio": 0, "Layer_fine": 1, "Layer_fine": 2})"),
         "p.json: operation 1, field \"Layer_fine\": given twice"},
        {R"({"operations": [], "operations": []})", "p.json: field \"operations\": given twice"},
        {plan(R"({"layer_inizio": NaN})"), "p.json: operation 1, field \"layer_inizio\": not valid JSON"},
        {R"({"output": {"lead_mm3": -1e400}, "operations": []})", "p.json: field \"output.lead_mm3\": number out of range"},
        // A name with a line break in it is shown escaped: the message stays one line.
        {R"({"operations": [], "a\nb": 1})", R"(p.json: unknown field "a\nb")"},
        {R"({"lp\nlay{"lp\]})", R"(p.json: field "lp\nlay{": not valid JSON (byte 12))"},
    };
    for (const Case& c : cases) {
        try {
            parsePlan(c.text, "p.json");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const PlanError& e) {
            // Only the start of the message is compared, so any detail the parser adds after it is
            // free.
            EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
        }
    }
}

TEST(PlanFile, RefusesMoreOperationsThanItCanHoldEarly) {
    const std::string op = R"({"layer_inizio": 0, "Layer_fine": 3, "checkGradiente": false, "comboestrusore": 0,
        "combocolore": 0, "Colore1": {"M": 100, "Y": 0, "C": 0}, "colore2": {"M": 0, "Y": 100, "C": 0}})";
    const auto plan = [&](std::size_t count) {
        std::string text = R"({"operations": [)";
        for (std::size_t i = 0; i < count; ++i) text += (i ? "," : "") + op;
        return text + "]}";
    };
    try {
        // The text is cut short after the operation too many: parsing stops there.
        std::string text = plan(kMaxPlanOperations + 1);
        text.resize(text.size() - 10);
        parsePlan(text, "p.json");
        ADD_FAILURE() << "accepted";
    } catch (const PlanError& e) {
        EXPECT_EQ(std::string(e.what()), "p.json: too many operations (more than 100000)");
    }
}

// Both a read-only file and a folder at the target path must make AtomicFile's constructor throw;
// afterwards the folder holds only those two entries and the locked file still reads "old".
TEST_F(Folder, ASaveRefusesAReadOnlyTargetAndAFolder) {
    const fs::path locked = write("locked.gcode", "old");
    ::chmod(locked.c_str(), 0444);
    try {
        AtomicFile file(locked);
        ADD_FAILURE() << "a read-only file would be replaced";
    } catch (const SaveError& e) {
        EXPECT_EQ(std::string(e.what()), "Impossibile salvare \"" + locked.string() + "\": file di sola lettura");
    }
    fs::create_directory(dir_ / "folder.gcode");
    EXPECT_THROW(AtomicFile(dir_ / "folder.gcode"), SaveError);
    EXPECT_EQ(names(), (std::set<std::string>{"locked.gcode", "folder.gcode"}));
    std::ifstream in(locked);
    std::string bytes;
    in >> bytes;
    EXPECT_EQ(bytes, "old");
}

// Records the thread id of every chunk callback; all 1000 lines must arrive on the calling thread.
TEST(GcodeWriter, ASmallOutputIsWrittenOnTheCallingThread) {
    LineStore small;
    for (int i = 0; i < 1000; ++i) small.push_back("G1 X1 Y1 E" + std::to_string(i));
    ordine_layer entry;
    entry.E0 = kA;
    entry.E1 = kB;
    std::set<std::thread::id> threads;
    std::string out;
    writeGcode(small, {entry}, [&](std::string_view chunk) {
        threads.insert(std::this_thread::get_id());
        out.append(chunk);
    });
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    // Each line is written as "G1 X1 Y1 E" plus its number plus "\r\n": 12 bytes for each of the
    // 1000 lines, plus the digits of 10 one-digit, 90 two-digit and 900 three-digit numbers.
    EXPECT_EQ(out.size(), 1000 * std::string("G1 X1 Y1 E\r\n").size() + 10 + 90 * 2 + 900 * 3);

    // A large one still comes whole and in order, across threads.
    LineStore large;
    const std::string line(1000, 'a');
    for (int i = 0; i < 20000; ++i) large.push_back(line);
    std::string big;
    writeGcode(large, {entry}, [&](std::string_view chunk) { big.append(chunk); });
    // Each 1000-byte line gains "\r\n", giving 1002 bytes per line; together with the check that
    // only 'a', '\r' and '\n' appear, this shows nothing was lost or added.
    EXPECT_EQ(big.size(), 20000u * 1002u);
    EXPECT_EQ(big.find_first_not_of("a\r\n"), std::string::npos);
}

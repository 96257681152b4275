/*
 * Tests saveGcodeFile on a small fixed working state: seven code lines across two layers, three
 * points and two operations on tool 0. Each test gets its own folder. The output is compared byte
 * for byte against kExpected. The tests also check how a save replaces files and links, keeps mode
 * and owner, and refuses pipes and link loops. Failures must raise SaveError with the target and
 * the system's reason, and no temporary file may be left behind, including when an AtomicFile is
 * dropped without commit.
 */
#include "support/TestFiles.h"

#include "gcode/AtomicFile.h"
#include "gcode/GcodeWriter.h"
#include "gcode/SaveError.h"
#include "plan/OperationList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class SaveGcodeFile : public testing::Test {
protected:
    void SetUp() override {
        // The pid and test name keep concurrent runs apart, and the removal clears anything left
        // by an earlier run that died before TearDown.
        dir_ = fs::temp_directory_path() /
               ("pigmenta-save-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        startUp(state_);
        // kExpected shows where these lines draw blocks: after each ";LAYER" line, after each G0
        // line with a Z, and before "T1", which is written as a comment.
        for (const char* line : {"G28", ";LAYER:0", "G0 X1 Y1 Z0.2", "G1 X2 Y2 E1", ";LAYER:1", "G0 Z0.4", "T1"})
            state_.codice.push_back(line);
        // The first point keeps Punto's default layer; the next two are set to layers 1 and 2.
        Punto p;
        state_.list_punti.push_back(p);
        p.Layer = 1;
        state_.list_punti.push_back(p);
        p.Layer = 2;
        state_.list_punti.push_back(p);
        // Layer 0 and layer 1 of tool 0 in colours of their own; tool 1 keeps its initial colour.
        operazione first, second;
        // Colours are given as M, Y, C in percent. kExpected writes {40, 40, 20} as S0 P0.4, S1
        // P0.4, S2 P0.2, each value divided by 100.
        first.Colore1 = {40, 40, 20, ""};
        first.colore2 = {0, 100, 0, ""};
        second = first;
        second.Colore1 = {0, 50, 50, ""};
        // The second operation covers only layer 1, so layer 1 gets P0.0 P0.5 P0.5 while layer 0
        // keeps the first operation's 0.4 0.4 0.2.
        second.layer_inizio = second.Layer_fine = 1;
        setOperations(state_, {first, second});
    }
    void TearDown() override { fs::remove_all(dir_); }

    static void write(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& e : fs::directory_iterator(dir_)) result.insert(e.path().filename().string());
        return result;
    }
    // The message is the prefix "Impossibile salvare", the quoted target, then the reason.
    // e.file() must equal the path as passed, even when that path is a link.
    void expectFailure(const fs::path& target, const std::string& reason) {
        try {
            saveGcodeFile(target, state_, 1);
            ADD_FAILURE() << "no error saving " << target;
        } catch (const SaveError& e) {
            EXPECT_EQ(std::string(e.what()), "Impossibile salvare \"" + target.string() + "\": " + reason);
            EXPECT_EQ(e.file(), target);
        }
    }

    fs::path dir_;
    WorkingState state_;
};

// Five four-line blocks, each M163 for S0, S1 and S2 then M164 S0, with every line ending in CR
// LF.
const char* const kExpected =
    "G28\r\n;LAYER:0\r\n"
    "M163 S0 P0.4\r\nM163 S1 P0.4\r\nM163 S2 P0.2\r\nM164 S0\r\n"
    "G0 X1 Y1 Z0.2\r\n"
    "M163 S0 P0.4\r\nM163 S1 P0.4\r\nM163 S2 P0.2\r\nM164 S0\r\n"
    "G1 X2 Y2 E1\r\n;LAYER:1\r\n"
    "M163 S0 P0.0\r\nM163 S1 P0.5\r\nM163 S2 P0.5\r\nM164 S0\r\n"
    "G0 Z0.4\r\n"
    "M163 S0 P0.0\r\nM163 S1 P0.5\r\nM163 S2 P0.5\r\nM164 S0\r\n"
    // Tool 1 has no operation: it keeps its initial colour, Y 100.
    "M163 S0 P0.0\r\nM163 S1 P1.0\r\nM163 S2 P0.0\r\nM164 S0\r\n;T1\r\n"
    // The plan the file was saved with, as one line at the end.
    ";PIGMENTA_PLAN {\"operations\":["
    "{\"layer_inizio\":0,\"Layer_fine\":0,\"checkGradiente\":false,\"comboestrusore\":0,\"combocolore\":0,"
    "\"Colore1\":{\"M\":40.0,\"Y\":40.0,\"C\":20.0},\"colore2\":{\"M\":0.0,\"Y\":100.0,\"C\":0.0}},"
    "{\"layer_inizio\":1,\"Layer_fine\":1,\"checkGradiente\":false,\"comboestrusore\":0,\"combocolore\":0,"
    "\"Colore1\":{\"M\":0.0,\"Y\":50.0,\"C\":50.0},\"colore2\":{\"M\":0.0,\"Y\":100.0,\"C\":0.0}}]}\r\n";

}  // namespace

TEST_F(SaveGcodeFile, WritesTheFileAndReplacesAnOldOne) {
    const fs::path target = dir_ / "out.gcode";
    const SaveReport report = saveGcodeFile(target, state_, 1);
    EXPECT_EQ(fileBytes(target), kExpected);
    // Two blocks per layer (after the layer line and after its G0 height move) plus one before the
    // tool change: 2 + 2 + 1 = 5.
    EXPECT_EQ(report.blocks, 5u);
    // A second save over the same target gives identical bytes and leaves only the target in the
    // folder.
    saveGcodeFile(target, state_, 1);
    EXPECT_EQ(fileBytes(target), kExpected);
    EXPECT_EQ(names(), std::set<std::string>{"out.gcode"});

    // An existing file is replaced, keeping its permissions.
    const fs::path old = dir_ / "old.gcode";
    // The old content is longer than the new, so any leftover tail of old bytes would show in the
    // comparison.
    write(old, "old bytes that are longer than the new ones, much longer, really" + std::string(1000, 'x'));
    ::chmod(old.c_str(), 0640);
    saveGcodeFile(old, state_, 1);
    EXPECT_EQ(fileBytes(old), kExpected);
    struct stat st;
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveGcodeFile, SavingThroughALinkReplacesTheLinkedFile) {
    const fs::path real = dir_ / "real.gcode";
    const fs::path link = dir_ / "link.gcode";
    write(real, "old");
    fs::create_symlink(real, link);
    // The save writes through the link: the link stays a link and real.gcode receives the bytes.
    saveGcodeFile(link, state_, 1);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fileBytes(real), kExpected);
    EXPECT_EQ(names(), (std::set<std::string>{"link.gcode", "real.gcode"}));
}

TEST_F(SaveGcodeFile, FailsWhenTheFolderCannotHoldTheFile) {
    expectFailure(dir_ / "missing" / "out.gcode", "No such file or directory");
    write(dir_ / "plain", "x");
    expectFailure(dir_ / "plain" / "out.gcode", "Not a directory");
    // A folder in the way: the rename fails and the temporary file goes.
    fs::create_directory(dir_ / "folder.gcode");
    // Only the existing plain file and the still-empty folder may remain afterwards.
    expectFailure(dir_ / "folder.gcode", "Is a directory");
    EXPECT_EQ(names(), (std::set<std::string>{"plain", "folder.gcode"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder.gcode"));
}

TEST_F(SaveGcodeFile, RefusesToReplaceAPipeOrALinkThatLeadsNowhere) {
    // A pipe (as a device would be) stays what it is, also named through a link.
    const fs::path pipe = dir_ / "pipe.gcode", toPipe = dir_ / "to-pipe.gcode";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink(pipe, toPipe);
    // A pipe named directly and one reached through a link get the same refusal, and neither is
    // replaced.
    for (const fs::path& target : {pipe, toPipe}) expectFailure(target, "non è un file regolare (un dispositivo o una pipe)");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_symlink(toPipe));
    // Links in a loop: the link is not replaced by a file.
    const fs::path a = dir_ / "a.gcode", b = dir_ / "b.gcode";
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    // The reason is the system's text for a loop of links; both links must survive.
    expectFailure(a, "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_EQ(names(), (std::set<std::string>{"pipe.gcode", "to-pipe.gcode", "a.gcode", "b.gcode"}));
}

TEST_F(SaveGcodeFile, SavingOverAFileKeepsItsOwner) {
    // Only a process that may give files away (root, as in many slicer
    // pipelines) can show it.
    if (::geteuid() != 0) GTEST_SKIP() << "not root";
    const fs::path target = dir_ / "theirs.gcode";
    write(target, "old");
    // Any owner other than root's shows whether the save restores ownership.
    ASSERT_EQ(::chown(target.c_str(), 1234, 4321), 0);
    ::chmod(target.c_str(), 0640);
    saveGcodeFile(target, state_, 1);
    EXPECT_EQ(fileBytes(target), kExpected);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 4321u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveGcodeFile, FailedWriteKeepsTheOldFile) {
    // Enough lines for several megabytes, then a file size limit below that:
    // the writes fail part way (as on a full disk).
    for (int i = 0; i < 200000; ++i) state_.codice.push_back("G1 X10.5 Y20.25 E0.125 ; some padding text here");
    const fs::path target = dir_ / "keep.gcode";
    write(target, "old bytes");

    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit fails with "File too large" instead of killing
    // the process. The limit is 1 MiB, while 200000 padded lines of about 50 bytes each come to
    // roughly 10 MB.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        saveGcodeFile(target, state_, 1);
    } catch (const SaveError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the signal handler are restored before the checks, so later tests run without
    // the limit.
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_EQ(message, "Impossibile salvare \"" + target.string() + "\": File too large");
    EXPECT_EQ(fileBytes(target), "old bytes");
    EXPECT_EQ(names(), std::set<std::string>{"keep.gcode"});
}

TEST_F(SaveGcodeFile, UncommittedFileLeavesNothingBehind) {
    const fs::path target = dir_ / "t.gcode";
    write(target, "old");
    {
        // Destroyed at the closing brace without a commit, the file must leave the target
        // untouched.
        AtomicFile file(target);
        file.write("new");
        // Unnamed until committed where the file system allows; otherwise a
        // named file beside the target.
        if (file.temporaryPath().empty()) {
            EXPECT_EQ(names(), std::set<std::string>{"t.gcode"});
        } else {
            EXPECT_TRUE(fs::exists(file.temporaryPath()));
            EXPECT_EQ(file.temporaryPath().parent_path(), dir_);
        }
    }
    EXPECT_EQ(fileBytes(target), "old");
    EXPECT_EQ(names(), std::set<std::string>{"t.gcode"});
}

// A file read through a mapping instead of a copy: the same read to the bit,
// wherever the file ends against the pages, whether it needs preparing or
// holds this program's own blocks; other programs kept from writing it while
// its lines are in use; and a file shrunk all the same is no crash, and no save.
#include "support/ReadText.h"
#include "support/SameRead.h"
#include "support/TestFiles.h"

#include "gcode/GcodeReader.h"
#include "gcode/GcodeWriter.h"
#include "gcode/MappedInput.h"
#include "gcode/SaveError.h"
#include "model/WorkingState.h"
#include "plan/OperationList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace pigmenta;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr InputAccess kMapAny{.mapWhenSafe = true, .mapFrom = 0};

// A file read as the command line reads it, with every size mapped.
ReadResult readMappedFile(const fs::path& file, ReadPhases& phases) {
    allowMappedInput();
    return readGcodeFile(file, kColoreA, kColoreB, &phases, kMapAny);
}

// Whether this machine lets a file of `dir` be mapped: a local file system,
// leases allowed and held long enough.
bool mappingPossible(const fs::path& dir) {
    allowMappedInput();
    const fs::path probe = dir / "probe.txt";
    std::ofstream(probe) << "probe\n";
    const int fd = ::open(probe.c_str(), O_RDONLY);
    const bool possible = fd >= 0 && MappedInput::mapIfSafe(fd, 6) != nullptr;
    if (fd >= 0) ::close(fd);
    fs::remove(probe);
    return possible;
}

// Takes back the read leases this process holds on `file`, as the system
// does once another program has waited long enough.
void breakLeases(const fs::path& file) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != file) continue;
        ::fcntl(std::stoi(entry.path().filename().string()), F_SETLEASE, F_UNLCK);
    }
}

// Opens a mapped file to rewrite it as a program that does not wait: told to
// try again while the mapping is copied (expected), then let in. The
// descriptor, or -1 when it is still held off after a second.
int openAsAnotherProgram(const fs::path& file) {
    int writer = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    for (int attempt = 0; writer < 0 && attempt < 100; ++attempt) {
        ::usleep(10'000);
        writer = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
    }
    return writer;
}

std::string cura(std::size_t layers) {
    std::string text = ";FLAVOR:Marlin\nT0\nG0 X0 Y0 Z0.2\n";
    for (std::size_t layer = 0; layer < layers; ++layer) {
        text += ";LAYER:" + std::to_string(layer) + "\n;TYPE:WALL-OUTER\n";
        for (int k = 0; k < 8; ++k)
            text += "G1 X" + std::to_string(10 + k) + ".5 Y" + std::to_string(20 + (k * 3) % 7) + " E" +
                    std::to_string(layer * 8 + k + 1) + "\n";
        text += ";TYPE:FILL\nG1 X5 Y5 E" + std::to_string(layer * 8 + 9) + "\nG0 Z" +
                std::to_string(0.2 * (layer + 2)) + "\n";
    }
    return text;
}

// `text` grown with comment lines until it is exactly `size` bytes; the last
// line then has no LF when `closed` is false.
std::string sized(std::string text, std::size_t size, bool closed) {
    const std::size_t tail = closed ? 1 : 0;
    while (text.size() + 64 + tail <= size) text += "; a comment that fills the file up to the size asked for\n";
    text += ";" + std::string(size - text.size() - 1 - tail, 'x');
    if (closed) text += "\n";
    return text;
}

}  // namespace

// The mapped read against the read of the same text, for files that end just
// before, on and just after a page, with and without their last LF; for files
// that need preparing (CR line ends, a stray CR far into the file, a DOS end
// mark), which are read as copies; and for a file this program saved, whose
// blocks and commented tool lines the read takes out of the mapped text.
TEST(MappedInput, ReadsWhatTheTextReads) {
    const TempFolder dir("pigmenta_mapped_");
    if (!mappingPossible(dir.path())) GTEST_SKIP() << "files cannot be mapped here";
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::string body = cura(40);
    ASSERT_LT(body.size() + 128, std::size_t(4 * page));

    WorkingState saved;
    startUp(saved);
    installLoad(saved, read(cura(6)));
    operazione blue;
    blue.layer_inizio = 2;
    blue.Layer_fine = 4;
    blue.Colore1 = {0, 0, 100, "0"};
    setOperations(saved, {blue});
    const fs::path savedFile = dir / "saved.gcode";
    saveGcodeFile(savedFile, saved, saved.cont_layer - 1);

    std::string crLate = sized(body, 80 << 10, true);
    crLate.insert(crLate.size() - 40, "\r");
    struct Case {
        std::string what;
        std::string text;
        bool mapped;  // read through the mapping, not as a copy
    };
    std::vector<Case> cases;
    for (const long size : {4 * page - 1, 4 * page, 4 * page + 1})
        for (const bool closed : {true, false})
            cases.push_back({std::to_string(size) + " bytes, " + (closed ? "closed" : "no last LF"),
                             sized(body, std::size_t(size), closed), true});
    std::string crlf;
    for (const char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cases.push_back({"CR LF line ends", crlf, false});
    cases.push_back({"a CR far into the file", crLate, false});
    cases.push_back({"a DOS end mark", body + "\x1a", false});
    // Saved with CR LF, which would be read as a copy: with LF only.
    std::string savedLf;
    for (const char c : fileBytes(savedFile))
        if (c != '\r') savedLf += c;
    cases.push_back({"a file this program saved", savedLf, true});

    for (const Case& c : cases) {
        const fs::path file = dir / "in.gcode";
        std::ofstream(file, std::ios::binary) << c.text;
        ReadPhases phases;
        const ReadResult mapped = readMappedFile(file, phases);
        EXPECT_EQ(phases.mapped, c.mapped) << c.what;
        expectSameRead(mapped, read(c.text), c.what);
        EXPECT_TRUE(mapped.codice.intact()) << c.what;
    }

    // A file the read refuses is refused as its text is, line and all.
    const std::string refused = body + ";LAYER:2000000\n" + body;
    const fs::path file = dir / "refused.gcode";
    std::ofstream(file, std::ios::binary) << refused;
    std::string expected, actual;
    try {
        read(refused);
    } catch (const LoadError& e) {
        expected = std::to_string(e.lineNumber()) + ": " + e.what();
    }
    try {
        ReadPhases phases;
        readMappedFile(file, phases);
    } catch (const LoadError& e) {
        actual = std::to_string(e.lineNumber()) + ": " + e.what();
    }
    EXPECT_NE(expected.find("2000000"), std::string::npos) << expected;
    EXPECT_EQ(actual, expected);
}

// Another program that opens the file to write it while the lines are in use
// is held off only while the mapping becomes a copy of its own (here, opening
// without waiting, it is told to try again); then it may write the file at
// once, and the lines stay what was read. A save over the very file it read
// goes through too.
TEST(MappedInput, AnotherProgramMayRewriteTheFileWhileItsLinesAreKept) {
    const TempFolder dir("pigmenta_mapped_lease_");
    if (!mappingPossible(dir.path())) GTEST_SKIP() << "files cannot be mapped here";
    const fs::path file = dir / "in.gcode";
    const std::string text = cura(30);
    const std::vector<std::string> linesRead = lines(read(text).codice);
    const auto load = [&](WorkingState& state) {
        std::ofstream(file, std::ios::binary) << text;
        startUp(state);
        ReadPhases phases;
        installLoad(state, readMappedFile(file, phases));
        return phases.mapped;
    };

    WorkingState state;
    ASSERT_TRUE(load(state));
    const int writer = openAsAnotherProgram(file);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::string other = "; another program's file\nG1 X1 Y1 E1\n";
    EXPECT_EQ(::write(writer, other.data(), other.size()), ssize_t(other.size()));
    ::close(writer);
    EXPECT_EQ(lines(state.codice), linesRead);
    EXPECT_TRUE(state.codice.intact());
    const fs::path copy = dir / "copy.gcode";
    saveGcodeFile(copy, state, state.cont_layer - 1);
    EXPECT_NE(fileBytes(copy).find(";LAYER:29\r\n"), std::string::npos);

    WorkingState again;
    ASSERT_TRUE(load(again));
    saveGcodeFile(file, again, again.cont_layer - 1);
    EXPECT_EQ(fileBytes(file), fileBytes(copy));
    EXPECT_EQ(lines(again.codice), linesRead);
    EXPECT_TRUE(again.codice.intact());
}

// Should the lease go without a copy made (the system broke it after its
// time), the file may change under the lines: if it shrinks, its lost pages
// read as empty lines instead of ending the program; if it is written anew,
// shorter or not, nothing shows it in the lines. Either way they no longer
// count as intact, and a save from them is refused and leaves nothing behind.
TEST(MappedInput, LinesOfAFileChangedWithoutTheirLeaseAreNoCrashAndNoSave) {
    const TempFolder dir("pigmenta_mapped_changed_");
    if (!mappingPossible(dir.path())) GTEST_SKIP() << "files cannot be mapped here";
    const fs::path file = dir / "in.gcode";
    // Six whole pages: a shrink inside the last would take the last LF with it.
    const std::string text = sized(cura(30), std::size_t(6 * ::sysconf(_SC_PAGESIZE)), true);
    std::string other = text;
    std::replace(other.begin(), other.end(), 'X', 'Y');
    struct Case {
        const char* what;
        std::string written;  // what the file holds afterwards
        bool breakBeside;
    };
    // A file mapped beside it whose lease breaks after the change: the copy
    // made then must not make the changed file's lines count as intact.
    const fs::path beside = dir / "beside.gcode";
    const Case cases[] = {{"shrunk", text.substr(0, 10), false},
                          {"shrunk inside its last page", text.substr(0, text.size() - 100), false},
                          {"written anew", other, false},
                          {"written anew, then another file's lease broken", other, true}};
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << text;
        std::ofstream(beside, std::ios::binary) << text;
        WorkingState state, besides;
        startUp(state);
        startUp(besides);
        ReadPhases phases;
        installLoad(state, readMappedFile(file, phases));
        ASSERT_TRUE(phases.mapped) << c.what;
        installLoad(besides, readMappedFile(beside, phases));
        ASSERT_TRUE(phases.mapped) << c.what;
        breakLeases(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.written;
        if (c.breakBeside) {
            const int writer = ::open(beside.c_str(), O_WRONLY | O_NONBLOCK);
            EXPECT_EQ(writer, -1) << c.what;
            EXPECT_TRUE(besides.codice.intact()) << c.what;
        }

        std::size_t bytes = 0;
        for (const std::string_view line : state.codice) bytes += line.size() + 1;
        EXPECT_LE(bytes, text.size() + 1) << c.what;
        EXPECT_FALSE(state.codice.intact()) << c.what;

        const fs::path target = dir / "out.gcode";
        EXPECT_THROW(saveGcodeFile(target, state, state.cont_layer - 1), SaveError) << c.what;
        EXPECT_FALSE(fs::exists(target)) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.what;
    }
}

// A file mapped on a thread that has ended since: the break of its lease is
// signalled all the same, and its copy made.
TEST(MappedInput, AFileMappedOnAThreadThatEndedIsCopiedForAWriter) {
    const TempFolder dir("pigmenta_mapped_thread_");
    if (!mappingPossible(dir.path())) GTEST_SKIP() << "files cannot be mapped here";
    const fs::path file = dir / "in.gcode";
    const std::string text = cura(20);
    std::ofstream(file, std::ios::binary) << text;
    ReadResult loaded;
    bool mapped = false;
    std::thread([&] {
        ReadPhases phases;
        loaded = readMappedFile(file, phases);
        mapped = phases.mapped;
    }).join();
    ASSERT_TRUE(mapped);
    const int writer = openAsAnotherProgram(file);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    ::close(writer);
    EXPECT_EQ(lines(loaded.codice), lines(read(text).codice));
    EXPECT_TRUE(loaded.codice.intact());
}

// The lease belongs to the open file, which the caller's descriptor shares:
// a mapping given up lets it go at once, though that descriptor stays open
// (for the read of a copy, say).
TEST(MappedInput, AMappingGivenUpLetsItsLeaseGo) {
    const TempFolder dir("pigmenta_mapped_given_up_");
    if (!mappingPossible(dir.path())) GTEST_SKIP() << "files cannot be mapped here";
    const fs::path file = dir / "in.gcode";
    const std::string text = cura(10);
    std::ofstream(file, std::ios::binary) << text;
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto mapped = MappedInput::mapIfSafe(fd, text.size());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string_view(mapped->data(), text.size()), text);
    mapped.reset();
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(writer, 0) << std::strerror(errno);
    if (writer >= 0) ::close(writer);
    ::close(fd);
}

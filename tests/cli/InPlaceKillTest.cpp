// An in-place save killed at any moment leaves the file either as it was or
// completely replaced, and no temporary file beside it, but for one moment:
// the complete new file gets its temporary name just before it is renamed
// over the old one, and a kill between the two (a rename that waits for a
// busy disk widens it) leaves that complete copy behind.
#include "support/CliRun.h"
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// About 16 MB of a print: 250 layers of an outer wall of 2000 moves.
std::string largeGcode() {
    std::string g = ";FLAVOR:Marlin\nG28\nG0 X100.0 Y100.0 Z0.2\n";
    std::string layer;
    for (int i = 0; i < 2000; ++i)
        layer += "G1 X" + std::to_string(100 + i % 50) + ".125 Y" + std::to_string(100 + i % 37) + ".5 E" +
                 std::to_string(i) + ".01\n";
    for (int n = 0; n < 250; ++n) {
        g += ";LAYER:" + std::to_string(n) + "\nG0 X100.0 Y100.0 Z" + std::to_string(0.2 + 0.2 * n) +
             "\n;TYPE:WALL-OUTER\n";
        g += layer;
    }
    return g;
}

pid_t start(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

TEST(InPlace, AKilledSaveLeavesTheOldOrTheNewFileAndNothingElse) {
    const fs::path dir = fs::temp_directory_path() / ("pigmenta-kill-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "print.gcode", plan = dir / "plan.json";
    writeFile(plan, R"({"operations": [{"layer_inizio": 10, "Layer_fine": 200, "checkGradiente": true,
        "comboestrusore": 0, "combocolore": 0, "Colore1": {"M": 0, "Y": 0, "C": 100},
        "colore2": {"M": 100, "Y": 0, "C": 0}}]})");
    const std::string original = largeGcode();
    const std::vector<std::string> command = {PIGMENTA_CLI, "apply", "--plan", plan.string(), "--in-place",
                                              file.string()};

    // One whole run gives the new file and how long a run takes.
    writeFile(file, original);
    const auto begin = std::chrono::steady_clock::now();
    const int status = waitFor(start(command));
    const auto whole = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string replaced = readFile(file);
    ASSERT_NE(replaced, original);

    std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    int survivedWhole = 0, leftComplete = 0;
    for (int kill = 0; kill < 20; ++kill) {
        writeFile(file, original);
        // Anywhere from the start to a little past the usual end.
        const auto moment = std::chrono::microseconds(std::uniform_int_distribution<long long>(0, span * 11 / 10)(random));
        const pid_t pid = start(command);
        std::this_thread::sleep_for(moment);
        ::kill(pid, SIGKILL);
        const int killed = waitFor(pid);
        if (WIFEXITED(killed)) ++survivedWhole;

        const std::string now = readFile(file);
        EXPECT_TRUE(now == original || now == replaced)
            << "kill " << kill << " after " << moment.count() << " us left " << now.size() << " bytes";
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".print.gcode.salva-", 0) == 0 && readFile(e.path()) == replaced) {
                ++leftComplete;
                fs::remove(e.path());
                continue;
            }
            names.insert(name);
        }
        EXPECT_EQ(names, (std::set<std::string>{"plan.json", "print.gcode"})) << "kill " << kill;
    }
    std::cout << "runs that finished before their kill: " << survivedWhole << " of 20; killed between naming "
              << "the new file and the rename: " << leftComplete << "\n";
    fs::remove_all(dir);
}

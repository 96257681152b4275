// A fixture for the tests that load, plan and save whole files: a working
// state as the program starts it, a temporary folder of the test's own for
// the files it writes, and the load and plan steps as the window takes them.
#pragma once

#include "TestFiles.h"

#include "gcode/GcodeReader.h"
#include "model/WorkingState.h"
#include "plan/OperationList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class PlanningFixture : public testing::Test {
protected:
    // `folderStem` names the temporary folder; fixtures of one test program
    // give different stems.
    explicit PlanningFixture(const std::string& folderStem) : dir_(folderStem) {}

    void SetUp() override { pigmenta::startUp(state_); }

    // Loads `file` with the state's initial colours, as the window's load does.
    void load(const std::filesystem::path& file) {
        pigmenta::installLoad(state_,
                              pigmenta::readGcodeFile(file, state_.coloreA_iniziale, state_.coloreB_iniziale));
    }

    // Replaces the list by `ops`, added in order as the editor adds them.
    void plan(const std::vector<pigmenta::EditorValues>& ops) {
        pigmenta::clearOperations(state_);
        for (std::size_t k = 0; k < ops.size(); ++k) pigmenta::addOperation(state_, ops[k], k);
    }

    TempFolder dir_;
    pigmenta::WorkingState state_;
};

}  // namespace testsupport

// A fixture for the window tests that drive the configuration program against a real engine: the
// engine in the test's own state folder, the program logged in to it.
#pragma once

#include <gtest/gtest.h>

#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/platform/TempRoot.h"

namespace widgettest {

class LoggedInProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(engine.Port(), 0) << engine.Log();
        ASSERT_TRUE(program.LoggedIn());
    }

    TempRoot root;
    EngineProcess engine;
    Program program{engine.Port()};
};

}  // namespace widgettest

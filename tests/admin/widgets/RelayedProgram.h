// A fixture for the window tests that read what the program sends: the configuration program
// logged in to a real engine through a relay, its tree expanded.
#pragma once

#include <gtest/gtest.h>

#include <QTreeView>

#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/platform/TempRoot.h"

namespace widgettest {

class RelayedProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(engine.Port(), 0) << engine.Log();
        ASSERT_TRUE(program.LoggedIn());
        program.frame.Tree()->expandAll();
    }

    TempRoot root;
    EngineProcess engine;
    Relay relay{engine.Port()};
    Program program{relay.Port()};
};

}  // namespace widgettest

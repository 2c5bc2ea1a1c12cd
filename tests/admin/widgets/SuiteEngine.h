// A fixture for window tests that share one engine across their suite: a state folder of its own,
// the engine in it and a python3 origin beside it, all started by the suite's SetUpTestSuite.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/admin/EngineProcess.h"
#include "tests/admin/widgets/ProgramDriver.h"
#include "tests/platform/LoopbackPorts.h"
#include "tests/platform/TempRoot.h"

namespace widgettest {

class SuiteEngine : public ::testing::Test {
  protected:
    // The origin serves files of the given sizes. With `socks`, the engine also runs a SOCKS
    // service that checks its users, on s_socksPort.
    static void StartSuite(const std::vector<std::pair<std::string, size_t>>& files, bool socks = false) {
        s_root = new TempRoot;
        if (socks) {
            s_socksPort = test::FreePortRun(1);
            QProcess services;
            services.start(QString(std::getenv("BUILD_BIN")) + "/engine_WriteServices",
                           {"socks", QString("%1:users").arg(s_socksPort)});
            services.waitForFinished();
        }
        s_engine = new EngineProcess;
        s_origin = new Origin(s_root->Path() + "/www", files);
    }
    static void TearDownTestSuite() {
        delete s_origin;
        delete s_engine;
        delete s_root;
    }
    void SetUp() override {
        ASSERT_NE(s_engine->Port(), 0) << s_engine->Log();
        ASSERT_NE(s_origin->Port(), 0);
    }
    // The engine stops and starts again on its own files, as after a reboot.
    static void RestartEngine() {
        delete s_engine;
        s_engine = new EngineProcess;
        ASSERT_NE(s_engine->Port(), 0) << s_engine->Log();
    }

    static inline TempRoot* s_root = nullptr;
    static inline EngineProcess* s_engine = nullptr;
    static inline Origin* s_origin = nullptr;
    static inline int s_socksPort = 0;
};

}  // namespace widgettest

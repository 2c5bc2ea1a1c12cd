// TCP port mappings end to end: real clients and servers on loopback through the engine.
#include <gtest/gtest.h>

#include <fstream>

#include "shared/TCPMapProxy.h"
#include "tests/engine/services/EngineUnderTest.h"

namespace {

class TCPMapTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_engine = new test::CEngineUnderTest; }
    static void TearDownTestSuite() {
        delete s_engine;
        s_engine = nullptr;
    }

    // A mapping from a free local port to the remote port.
    static CProxy* Map(int remotePort, int localPort = test::FreePort()) {
        auto mapping = std::make_unique<CTCPMapProxy>();
        mapping->m_name = "map " + std::to_string(localPort);
        mapping->m_port = localPort;
        mapping->m_remoteHost = "127.0.0.1";
        mapping->m_remotePort = remotePort;
        return s_engine->Add(std::move(mapping));
    }

    static test::CEngineUnderTest* s_engine;
};
test::CEngineUnderTest* TCPMapTest::s_engine = nullptr;

TEST_F(TCPMapTest, CurlThroughAMappingGetsTheFileUnchanged) {
    std::string folder = s_engine->Root().Path() + "/www";
    test::Run("mkdir -p '" + folder + "' && head -c 3000000 /dev/urandom > '" + folder + "/blob'");
    int serverPort = test::FreePort();
    test::CPeer server("exec python3 -m http.server " + std::to_string(serverPort) +
                       " --bind 127.0.0.1 --directory '" + folder + "' 2>/dev/null");
    ASSERT_TRUE(test::WaitListening(serverPort));
    CProxy* map = Map(serverPort);
    ASSERT_TRUE(map->m_running);
    test::CommandResult result =
        test::Run("curl -s --max-time 20 http://127.0.0.1:" + std::to_string(map->m_port) +
                  "/blob | cmp - '" + folder + "/blob' && echo same");
    EXPECT_EQ(result.output, "same\n");
}

}  // namespace

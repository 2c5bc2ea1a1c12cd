// One QApplication for a test program, on the offscreen platform: no test needs a display. A test
// that a screen reader reads on a real display names its platform in QUOBREL_TEST_PLATFORM.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace qttest {

class AppEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* platform = std::getenv("QUOBREL_TEST_PLATFORM");
        setenv("QT_QPA_PLATFORM", platform ? platform : "offscreen", 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[8] = "uitest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const kApp = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace qttest

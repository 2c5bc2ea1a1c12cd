// The verdict of a program that checks a running engine: each failed check prints one line, and
// the program's exit status says whether any failed.
#pragma once

#include <iostream>
#include <string>

inline int g_failures = 0;

inline void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::cout << "FAIL: " << what << std::endl;
    ++g_failures;
}

inline void CheckEqual(const std::string& got, const std::string& expected, const std::string& what) {
    Check(got == expected, what + ": got [" + got + "], expected [" + expected + "]");
}

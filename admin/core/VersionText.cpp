/*
 * Cleans up version texts and compares two of them by everything before their last dot.
 */
#include "admin/core/VersionText.h"

#ifndef QUOBREL_VERSION
#define QUOBREL_VERSION ""
#endif

namespace trevallo {

std::string StripVersionFields(std::string_view text, int count) {
    std::string result(text);
    for (int i = 0; i < count; ++i) {
        size_t dot = result.rfind('.');
        if (dot == std::string::npos) break;
        result.erase(dot);
    }
    return result;
}

std::string NormalizeVersionText(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == ' ') continue;
        result += c == ',' ? '.' : c;
    }
    return result;
}

std::string ProgramVersion() {
    return NormalizeVersionText(QUOBREL_VERSION);
}

bool VersionsMatch(std::string_view engine, std::string_view program) {
    return StripVersionFields(engine, 1) == StripVersionFields(program, 1);
}

}  // namespace trevallo

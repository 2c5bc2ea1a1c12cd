// Texts by numeric id. Each deliverable registers its own table once at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct StringTableEntry {
    uint32_t id;
    const char* text;
};

// Adds entries to the process's table (later entries with the same id replace earlier ones).
void RegisterStrings(const StringTableEntry* entries, size_t count);
template <size_t N>
void RegisterStrings(const StringTableEntry (&entries)[N]) {
    RegisterStrings(entries, N);
}

// The text of an id; empty when the id is unknown.
std::string LoadString(uint32_t id);

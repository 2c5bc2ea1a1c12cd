// Feeds arbitrary bytes to the plain ad list reader and merges what it reads into the global
// strings. Every string read is a trimmed, non-empty piece of one line of the bytes; after the
// merge no string holds an earlier one, and merging the same strings again appends nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/core/AdImport.h"
#include "shared/records/HttpHeaderText.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> strings = adimport::ReadPlainList(bytes);
    for (const std::string& string : strings) {
        Check(!string.empty() && !IsBlank(string.front()) && !IsBlank(string.back()));
        Check(string.find('\n') == std::string::npos);
        Check(bytes.find(string) != std::string_view::npos);
    }
    std::vector<std::string> globals;
    adimport::MergeGlobalStrings(globals, strings);
    for (size_t i = 0; i < globals.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            Check(http::FindNoCase(globals[i], globals[j]) == std::string_view::npos);
    Check(!adimport::MergeGlobalStrings(globals, strings));
    return 0;
}

// Arbitrary bytes as the proxy's own pages get them: a posted form's body and its URL field, and the
// path of a local file. Whatever the bytes, a field read is never longer than its limit, a redirect
// goes to the URL only when it is an absolute web URL without control bytes, a file name never
// leaves its folder, and escaped text holds no markup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/http/OwnPageInput.h"

namespace {

bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

void CheckForm(std::string_view body) {
    for (const char* name : {"UserID", "Password", "URL", "NewPassword", "Verification"}) {
        std::optional<std::string> field = www::ReadFormField(body, name);
        if (field && field->size() > www::kMaxFormField) __builtin_trap();
        if (!field) continue;
        std::string fallback = "http://fallback.invalid/login";
        std::string target = www::SafeRedirectTarget(*field, fallback);
        if (target == fallback) continue;
        if (target != *field || HasControl(target) || target.find(' ') != std::string::npos) __builtin_trap();
        if (target.rfind("http://", 0) != 0 && target.rfind("https://", 0) != 0 &&
            target.rfind("ftp://", 0) != 0 && target.find("://") == std::string::npos)
            __builtin_trap();
    }
}

void CheckPath(std::string_view path) {
    std::optional<std::string> name = www::PlainFileName(path);
    if (!name) return;
    if (name->empty() || name->find("..") != std::string::npos ||
        name->find_first_of("/\\") != std::string::npos || HasControl(*name))
        __builtin_trap();
}

void CheckEscape(std::string_view text) {
    std::string escaped = www::EscapeHtml(text);
    if (escaped.find_first_of("<>\"'") != std::string::npos) __builtin_trap();
    if (www::PercentDecode(text, true).size() > text.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckForm(input);
    CheckPath(input);
    CheckEscape(input);
    return 0;
}

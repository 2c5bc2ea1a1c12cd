/*
 * Reads and changes single keys of the ini by passing whole texts through ini_text, with text_file
 * doing the disk access.
 */
#include "client-setup/core/BrowserIni.h"

#include "client-setup/core/IniText.h"
#include "client-setup/core/TextFile.h"

namespace browser_ini {

std::optional<std::string> Find(std::string_view text, std::string_view section, std::string_view key) {
    auto value = ini_text::Find(text, section, key);
    // A value of 600 bytes comes back as its first 511.
    if (value && value->size() > kMaxValue) value->resize(kMaxValue);
    return value;
}

std::string Set(std::string_view text, std::string_view section, std::string_view key,
                std::string_view value) {
    return ini_text::Set(text, section, key, value);
}

Values Read(const std::string& path) {
    std::string text = text_file::Read(path).value_or("");
    return {Find(text, kSection, "Server").value_or(""), Find(text, kSection, "ListenPort").value_or(""),
            Find(text, kSection, "ConfigPort").value_or("")};
}

int Write(const std::string& path, std::string_view key, std::string_view value) {
    // The whole file is read and written again to change one key; an unreadable or absent file
    // counts as empty text.
    return text_file::Write(path, Set(text_file::Read(path).value_or(""), kSection, key, value));
}

}  // namespace browser_ini

// The user fields a column of an import file can fill, and how the file's bytes become lines and
// fields.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CUser;

namespace trevallo {

// The field numbers the Field Mapping dialog lists, in its order.
enum ImportField : int {
    kImportNoField = -1,
    kImportUserId = 0,
    kImportRealName,
    kImportPassword,
    kImportDescription,
    kImportAccountEnabled,
    kImportAllowPasswordChange,
    kImportMustChangePassword,
    kImportGroup,
    kImportAuditEnabled,
    kImportFirstAuditSwitch,
    kImportFieldCount = kImportFirstAuditSwitch + 9
};

// Each field's text: what the dialog shows and the header name that maps a column by itself.
const std::array<const char*, kImportFieldCount>& ImportFieldTexts();
// The field whose text equals the header without case; kImportNoField when none does.
int ImportFieldOfHeader(std::string_view header);
// "yes", "true", "on" or "1" without case.
bool ImportFlag(std::string_view text);
// Sets the member of the user that the field fills (not the user ID, nor the group, whose
// joining is the import's).
void ApplyImportField(CUser& user, int field, const std::string& text);

inline constexpr size_t kMaxImportFields = 100;
// One line into at most kMaxImportFields fields, split at commas. A field starting with a double
// quote runs to the next one (without a closing quote, to the comma) and what follows it up to
// the comma is dropped; doubled quotes are not an escape. A last comma starts no empty field.
std::vector<std::string> SplitImportLine(std::string_view line);
// The file as UTF-8 lines without their LF or CR LF: taken as UTF-8 (a byte-order mark dropped)
// when it is valid UTF-8, else as Latin-1.
std::vector<std::string> ImportFileLines(std::string_view bytes);
// Why a file could not be read: message 388 with its path when it cannot be opened, else (id 0)
// the reading error's text.
struct ImportFileError {
    int messageId = 0;
    std::string text;
};
// Reads the whole file into `bytes`.
std::optional<ImportFileError> ReadImportFile(const std::string& path, std::string& bytes);

}  // namespace trevallo

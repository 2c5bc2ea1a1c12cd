/*
 * Turns the bytes of a comma-separated user file into lines, fields and finally values on a user
 * record. ReadImportFile fetches the bytes, ImportFileLines decodes and cuts them, and
 * SplitImportLine cuts one line into columns. ImportFieldOfHeader gives a column's field number,
 * which ApplyImportField takes together with the column's text. The field number ties everything
 * together: it indexes the text table and, less an offset, the audit switch table, so both must
 * keep the order of the ImportField enum.
 */
#include "admin/core/ImportUsersFields.h"

#include <QFile>
#include <QStringDecoder>

#include "admin/core/TrevalloStrings.h"

#include "platform/Format.h"
#include "shared/records/User.h"

namespace trevallo {

namespace {

// The audit switch behind each audit field, in the fields' order.
constexpr CUser::AuditSwitch kAuditSwitchOfField[] = {
    CUser::kAuditSessionCreation, CUser::kAuditSessionTermination,   CUser::kAuditSessionTraffic,
    CUser::kAuditBannedAccess,    CUser::kAuditRequestDetails,       CUser::kAuditUserLogin,
    CUser::kAuditUserLogout,      CUser::kAuditConfigurationChanges, CUser::kAuditAuthorizationFailures};
// Catches a switch added to the table without widening the enum, or the reverse; it checks the
// count, not the order.
static_assert(std::size(kAuditSwitchOfField) == kImportFieldCount - kImportFirstAuditSwitch);

std::string DecodeImportText(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding runs when the result is converted to QString, so hasError() means something only
    // after this line.
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text.toStdString();
}

}  // namespace

const std::array<const char*, kImportFieldCount>& ImportFieldTexts() {
    // Indexed by field number. A text left out would still compile, shifting the later ones and
    // leaving a null pointer at the end.
    static const std::array<const char*, kImportFieldCount> kTexts{"User ID",
                                                                   "Real Name",
                                                                   "Password",
                                                                   "Description",
                                                                   "Account Enabled",
                                                                   "Allow Password Change",
                                                                   "User Must Change Password at Next Login",
                                                                   "Group",
                                                                   "Audit Enabled",
                                                                   "Audit Session Creation",
                                                                   "Audit Session Termination",
                                                                   "Audit Session Traffic",
                                                                   "Audit Banned Access",
                                                                   "Audit Request Details",
                                                                   "Audit User Login",
                                                                   "Audit User Logout",
                                                                   "Audit User Configuration Changes",
                                                                   "Audit Authorization Failures"};
    return kTexts;
}

int ImportFieldOfHeader(std::string_view header) {
    const auto& texts = ImportFieldTexts();
    for (int field = 0; field < kImportFieldCount; ++field)
        if (EqualsNoCase(header, texts[field])) return field;
    return kImportNoField;
}

bool ImportFlag(std::string_view text) {
    for (std::string_view yes : {"yes", "true", "on", "1"})
        if (EqualsNoCase(text, yes)) return true;
    // Empty or unknown text counts as no, so a blank cell in a mapped column switches the setting
    // off rather than leaving it alone.
    return false;
}

void ApplyImportField(CUser& user, int field, const std::string& text) {
    switch (field) {
        case kImportRealName:
            user.m_fullName = text;
            return;
        case kImportPassword:
            user.m_password = text;
            return;
        case kImportDescription:
            user.m_description = text;
            return;
        case kImportAccountEnabled:
            user.m_enabled = ImportFlag(text);
            return;
        case kImportAllowPasswordChange:
            user.m_mayChangePassword = ImportFlag(text);
            return;
        case kImportMustChangePassword:
            user.m_mustChangePassword = ImportFlag(text);
            return;
        case kImportAuditEnabled:
            user.m_audit = ImportFlag(text);
            return;
        default:
            // The range check makes the user ID, the group and kImportNoField do nothing here.
            // Field 12, "Audit Banned Access", gives index 12 - 9 = 3, which is
            // kAuditBannedAccess.
            if (field >= kImportFirstAuditSwitch && field < kImportFieldCount)
                user.m_auditSwitches[kAuditSwitchOfField[field - kImportFirstAuditSwitch]] = ImportFlag(text);
    }
}

std::vector<std::string> SplitImportLine(std::string_view line) {
    std::vector<std::string> fields;
    while (!line.empty() && fields.size() < kMaxImportFields) {
        size_t comma;
        if (line.front() == '"') {
            size_t close = line.find('"', 1);
            // The search for the comma starts at the closing quote, so commas inside the quotes do
            // not split. For "a,b"x,c the quote closes at 4 and the comma is at 6: the field is
            // a,b, the x is dropped and c remains.
            comma = line.find(',', close == std::string_view::npos ? 1 : close);
            size_t end = close != std::string_view::npos ? close : comma;
            // The length is end - 1 because the text starts after the opening quote; with neither
            // quote nor comma left, npos takes the rest of the line.
            fields.emplace_back(line.substr(1, end == std::string_view::npos ? end : end - 1));
        } else {
            comma = line.find(',');
            fields.emplace_back(line.substr(0, comma));
        }
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    return fields;
}

std::vector<std::string> ImportFileLines(std::string_view bytes) {
    std::string text = DecodeImportText(bytes);
    std::vector<std::string> lines;
    // The views point into text, which must outlive the loop; the lines pushed are copies.
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        // Stepping past the LF means a final line break adds no empty line, while blank lines in
        // between are kept as empty strings.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return lines;
}

std::optional<ImportFileError> ReadImportFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return ImportFileError{388, Format(kErrorOpening, path.c_str())};
    QByteArray read = file.readAll();
    // readAll() returns what it got even when reading fails, so the error is checked before
    // anything reaches the caller's bytes, which stay empty on failure.
    if (file.error() != QFileDevice::NoError) return ImportFileError{0, file.errorString().toStdString()};
    bytes.assign(read.constData(), static_cast<size_t>(read.size()));
    return std::nullopt;
}

}  // namespace trevallo

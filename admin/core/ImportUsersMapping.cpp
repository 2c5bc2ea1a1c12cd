/*
 * Builds one row per column from a file's first line and converts between field numbers and the
 * dialog's entries, which sit one higher because of the leading empty entry.
 */
#include "admin/core/ImportUsersMapping.h"

#include <algorithm>

using namespace trevallo;

void CImportUsersMapping::LoadColumns(std::string_view fileBytes) {
    m_rows.clear();
    std::vector<std::string> lines = ImportFileLines(fileBytes);
    if (lines.empty()) return;
    for (std::string& column : SplitImportLine(lines.front())) {
        // Looked up before the move below, which gives the column's text away.
        int field = ImportFieldOfHeader(column);
        m_rows.push_back({std::move(column), field});
    }
}

std::optional<ImportFileError> CImportUsersMapping::LoadFile(const std::string& path) {
    std::string bytes;
    std::optional<ImportFileError> error = ReadImportFile(path, bytes);
    // A failed read passes empty text, so the rows of an earlier file are cleared too.
    LoadColumns(error ? std::string_view() : bytes);
    return error;
}

std::vector<int> CImportUsersMapping::Fields() const {
    std::vector<int> fields;
    for (const Row& row : m_rows)
        fields.push_back(row.field);
    return fields;
}

bool CImportUsersMapping::HasMapping() const {
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& row) { return row.field != kImportNoField; });
}

std::string CImportUsersMapping::MapToText(size_t row) const {
    int field = m_rows.at(row).field;
    return field == kImportNoField ? std::string() : ImportFieldTexts()[field];
}

std::vector<std::string> CImportUsersMapping::Choices() {
    std::vector<std::string> choices{""};
    for (const char* text : ImportFieldTexts())
        choices.emplace_back(text);
    return choices;
}

void CImportUsersMapping::Choose(size_t row, int choice) {
    // Entry 1 becomes field 0 and entry 18 field 17; 0, negative or larger values unmap the row.
    m_rows.at(row).field = choice >= 1 && choice <= kImportFieldCount ? choice - 1 : kImportNoField;
}

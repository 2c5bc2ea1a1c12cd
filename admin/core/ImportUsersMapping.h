// What the import dialog's "Field Mapping" list and the Field Mapping dialog edit: one row per
// column of the file's first line, each mapped to a user field or to none, and whether that first
// line is a header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/core/ImportUsersFields.h"

class CImportUsersMapping {
  public:
    struct Row {
        std::string column;  // the first line's text
        int field = trevallo::kImportNoField;
    };

    // Rows from the first line of the file, a column mapped at once when its text names a field.
    void LoadColumns(std::string_view fileBytes);
    // The same from the file; why it could not be read (388 to show), the rows then empty.
    std::optional<trevallo::ImportFileError> LoadFile(const std::string& path);

    const std::vector<Row>& Rows() const { return m_rows; }
    // Each column's field (kImportNoField when unmapped), in column order.
    std::vector<int> Fields() const;
    bool HasMapping() const;
    // "Map To": the field's text, empty when unmapped.
    std::string MapToText(size_t row) const;

    // The Field Mapping dialog's entries: an empty one (unmaps), then the fields' texts in order.
    static std::vector<std::string> Choices();
    // The entry the dialog opens on for a row, and what choosing an entry does.
    int ChoiceOf(size_t row) const { return m_rows.at(row).field + 1; }
    void Choose(size_t row, int choice);

    bool FirstLineIsHeader() const { return m_firstLineIsHeader; }
    void SetFirstLineIsHeader(bool header) { m_firstLineIsHeader = header; }

  private:
    std::vector<Row> m_rows;
    bool m_firstLineIsHeader = true;
};

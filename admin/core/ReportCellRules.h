// The reports view's cell list as a list of the program: its name and columns, so that its column
// widths are kept like every other list's. Its rows are not records; the view fills them.
#pragma once

#include "admin/core/ListRules.h"

class CReportCellRules : public CListRules {
  public:
    explicit CReportCellRules(bool perUser);

    const char* ListName() const override { return "Report Cell List"; }
    int32_t DefaultKind() const override { return 0; }
    int32_t HelpId() const override { return 0; }
    const std::vector<ListColumn>& Columns() const override { return m_columns; }
    ListHints Hints() const override { return {0, 0, 0}; }
    std::string Text(const CDVObject&, int) const override { return {}; }
    bool Sorts() const override { return false; }

  private:
    std::vector<ListColumn> m_columns;
};

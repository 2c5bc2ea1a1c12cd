// What a right-pane list shows of its item's records, without a display: its columns, each row's
// texts and image numbers, and its order. The list views bind one of these to a model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDVObject;

struct ListColumn {
    const char* title;
    int32_t width;
    int32_t kind;  // the "Arrange Columns" kind (ColumnKinds.h)
    bool alignRight = false;
};

// The hints with which an item adds, removes and changes the rows of its list.
struct ListHints {
    int32_t added, removed, changed;
};

class CListRules {
  public:
    // An image number that stands for the file-type image of the cell's text.
    static constexpr int32_t kFileImage = -2;

    virtual ~CListRules() = default;
    // Names the settings section "View\<list name>".
    virtual const char* ListName() const = 0;
    virtual int32_t DefaultKind() const = 0;
    virtual int32_t HelpId() const = 0;
    virtual const std::vector<ListColumn>& Columns() const = 0;
    virtual ListHints Hints() const = 0;
    virtual std::string Text(const CDVObject& record, int column) const = 0;
    // -1: no image.
    virtual int32_t Image(const CDVObject& record, int column) const { return -1; }
    // Negative when `a` goes first in ascending order by the column; a list without an order
    // never sorts.
    virtual bool Sorts() const { return true; }
    virtual int Compare(const CDVObject& a, const CDVObject& b, int column) const { return 0; }

    // The kind of the column, -1 past the last one.
    int32_t ColumnKind(int column) const;
    // The first column of that kind, 0 when none has it.
    int ColumnOfKind(int32_t kind) const;
    bool HasKind(int32_t kind) const;
};

namespace listrules {
// Text order without letter case.
int CompareNoCase(const std::string& a, const std::string& b);
// By the first texts, equal ones by the second.
int CompareThen(const std::string& a, const std::string& b, const std::string& a2, const std::string& b2);
}  // namespace listrules

/*
 * Applies two bits of a style value to a list: 0x20 selects whole rows instead of single items,
 * 0x10 makes columns movable, and other bits are ignored.
 */
#include "ui/ListStyle.h"

#include <QHeaderView>
#include <QTreeView>

namespace {

constexpr int32_t kFullRowSelect = 0x20;
constexpr int32_t kHeaderDragDrop = 0x10;

}  // namespace

void ApplyListStyle(QTreeView& list, int32_t style) {
    list.setSelectionBehavior((style & kFullRowSelect) ? QAbstractItemView::SelectRows
                                                       : QAbstractItemView::SelectItems);
    list.header()->setSectionsMovable((style & kHeaderDragDrop) != 0);
}

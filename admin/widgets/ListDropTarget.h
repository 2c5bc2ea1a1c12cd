// Dropped Internet shortcuts over a right-pane list: taken when the shown item takes sites, with the
// tree's effects by the keys held, and handed on once the drag is over.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "admin/widgets/DroppedShortcuts.h"

class QAbstractItemView;

class CListDropTarget : public QObject {
    Q_OBJECT
  public:
    // `takesDrops`: whether the list's item takes sites now.
    CListDropTarget(QAbstractItemView& list, std::function<bool()> takesDrops);

  signals:
    void sitesDropped(const std::vector<std::string>& names, const std::vector<std::string>& urls);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool()> m_takesDrops;
    DroppedShortcuts m_dropped;
};

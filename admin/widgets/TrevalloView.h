// The base of the right pane's views, and itself the empty view of a node that has no view of its
// own. The frame hands the view the commands meant for it (New, the tree's context menus).
#pragma once

#include <QWidget>

#include <cstdint>

class CDVTrevalloView : public QWidget {
  public:
    explicit CDVTrevalloView(QWidget* parent = nullptr) : QWidget(parent) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
    }
    // A command this view does not know does nothing.
    virtual void OnCommand(int32_t command) {}
};

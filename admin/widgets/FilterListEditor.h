// A list of patterns (CFilter records) one item keeps, with its entry field and Add and Remove
// buttons: rows come from the item's records and its added, changed and deleted notices, so the
// list changes only when the engine has taken a change.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "admin/core/UpdateHints.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class CDVMachineItem;
class CDVObject;

class CFilterListEditor : public QObject {
  public:
    struct Widgets {
        QListWidget* list;
        QLineEdit* entry;
        QPushButton* add;
        QPushButton* remove;
    };
    struct Hints {
        int32_t added, changed, deleted;
    };
    struct Senders {
        std::function<void(const std::string& pattern)> add;
        std::function<void(const CDVObject& filter)> remove;
    };
    CFilterListEditor(CDVMachineItem* item, Widgets widgets, Hints hints, Senders senders, QObject* parent);

    // Takes the item's notices; the rest are left alone.
    void OnUpdate(int32_t hint, const CUpdateHint& data);
    // The buttons as the entry and the selection allow, once `usable`.
    void EnableButtons(bool usable);

  private:
    int Row(uint32_t identity) const;
    void AddRow(const CDVObject& filter);

    CDVMachineItem* m_item;
    Widgets m_widgets;
    Hints m_hints;
    Senders m_senders;
    bool m_usable = false;
};

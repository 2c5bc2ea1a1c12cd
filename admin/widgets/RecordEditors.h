// The editing dialog of each kind of item's records, found by the item's type code: a site dropped
// on a list goes through its kind's dialog before it is sent. Each dialog plugs in here as it lands;
// a kind without one refuses drops and says so.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class CDVMachineItem;
class CDVObject;
class QWidget;

class CRecordEditors {
  public:
    // Runs the dialog, over `parent`, on a new record of the item's kind; false: Cancel.
    using Editor = std::function<bool(QWidget* parent, CDVMachineItem& item, CDVObject& record)>;

    // The program's dialogs.
    static CRecordEditors Program();
    // The same editor for every kind.
    static CRecordEditors ForEveryKind(Editor editor);

    // Null when the kind has no dialog (yet).
    const Editor* Find(int32_t typeCode) const;
    // What an administrator is told when a drop on the item is refused for want of its dialog.
    static QString NoEditorText(const CDVMachineItem& item);

  private:
    std::map<int32_t, Editor> m_editors;
    Editor m_everyKind;
};

// One node of an engine's configuration tree: its type (which selects the right-pane view), name,
// icon and description, the request that fills it, and the engine's records of one kind, created
// by class name from the object messages the engine sends. Every message the connection does not
// handle itself reaches every item; each item takes the codes it owns and tells the views through
// the document's hints. Models follow the records through their list; the tree and the views hear
// through the connection of items added and of items about to go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "admin/core/UpdateHints.h"
#include "platform/PopupMenuItem.h"
#include "shared/records/DVMessage.h"
#include "shared/records/DVObject.h"
#include "ui/core/RecordList.h"

class CServerConnection;

// Resource ids of the tree's icons and the string ids of names and descriptions.
struct CItemResources {
    int32_t typeCode;  // as given: the bits 0x4000, 0x1000 and 0x800 are flags
    const char* name;
    int32_t iconId;
    const char* description;
    int32_t requestCode;  // 0: none
};

class CDVMachineItem {
  public:
    static constexpr int32_t kCollapsedBit = 0x4000;
    static constexpr int32_t kFlag800 = 0x800;
    static constexpr int32_t kFlagBits = 0x4000 | 0x1000 | 0x800;

    CDVMachineItem(CServerConnection* connection, const CItemResources& resources);
    virtual ~CDVMachineItem();
    CDVMachineItem(const CDVMachineItem&) = delete;
    CDVMachineItem& operator=(const CDVMachineItem&) = delete;

    int32_t TypeCode() const { return m_typeCode; }
    int32_t IconId() const { return m_iconId; }
    int32_t RequestCode() const { return m_requestCode; }
    bool StartsCollapsed() const { return m_collapsed; }
    bool HasFlag800() const { return m_flag800; }
    const std::string& Name() const { return m_name; }
    virtual std::string Description() const { return m_description; }
    CServerConnection* Connection() const { return m_connection; }

    // Sends the request that fills the item, once.
    virtual void Refresh();
    // Takes the message when its code is one of the item's.
    virtual void OnMessage(const CDVMessage& message);
    // Hands the message to this item and then to its children, depth first.
    void Deliver(const CDVMessage& message);
    virtual void FillContextMenu(std::vector<CPopupMenuItem>& menu) const {}
    virtual bool CanCreateNew() const { return false; }
    virtual bool CanAcceptDrop() const { return false; }
    // Dropped Internet shortcuts: for each in turn a new record filled from it goes to `edit` (the
    // item's editing dialog) and is sent when accepted; the first refusal ends the run.
    using RecordEditor = std::function<bool(CDVObject& record)>;
    void OnDropSites(const std::vector<std::string>& titles, const std::vector<std::string>& urls,
                     const RecordEditor& edit);

    // Records, in the order they arrived.
    const std::vector<std::shared_ptr<CDVObject>>& Records() const { return m_records.All(); }
    // What models follow.
    CRecordList& RecordList() { return m_records; }
    // For a moment's use: a holder of the record beyond that keeps it from the list.
    CDVObject* FindRecord(uint32_t identity) const { return m_records.Find(identity).get(); }
    // Copies the source into the record of that identity; null when none has it.
    CDVObject* UpdateRecord(uint32_t identity, const CDVObject& source) {
        return m_records.Update(identity, source).get();
    }
    // Kept copies of messages of the item's own type code.
    const std::vector<std::unique_ptr<CDVMessage>>& KeptMessages() const { return m_kept; }

    size_t AddChild(std::unique_ptr<CDVMachineItem> item);
    // The child and its own children go, said first.
    void RemoveChild(size_t index);
    CDVMachineItem* GetChild(size_t index) const;
    size_t ChildCount() const { return m_children.size(); }
    // Every kept message, child item and record goes, said first.
    void ClearAll();
    // Says that this item and those below it go: the views showing one let go, the models empty.
    void TellGoing();

    // The record a message carries, made from the first of the named classes that its header
    // names, with the header's identity; null when none is named or its image does not load.
    static std::unique_ptr<CDVObject> CreateRecord(const CDVMessage& message,
                                                   const std::vector<std::string>& classNames);

  protected:
    // The record one dropped shortcut becomes and the code that adds it; null when no drops are taken.
    virtual std::unique_ptr<CDVObject> NewDroppedRecord(const std::string& title,
                                                        const std::string& url) const {
        return nullptr;
    }
    virtual int32_t DroppedRecordCode() const { return 0; }
    // The list codes of a record kind and the hints they become.
    struct RecordCodes {
        int32_t added, changed, deleted;
        int32_t addedHint, changedHint, deletedHint;
        std::vector<std::string> classes;
        bool deletedHintCarriesRecord = false;  // else it carries the message
    };
    // The added / changed / deleted pattern of every list: true when the code was one of them.
    bool HandleRecordCodes(const CDVMessage& message, const RecordCodes& codes);
    // A record this list keeps (the site lists keep only sites of their own kind).
    virtual bool Keeps(const CDVObject& record) const { return true; }
    // Whether the changed hint goes before the kept record is updated (else after).
    virtual bool HintBeforeUpdate() const { return false; }
    // A setting value: the text is split and the hint sent with the message.
    bool HandleSettingValue(const CDVMessage& message, int32_t code, int32_t hint);

    void Hint(int32_t hint, const CDVObject* record, const CDVMessage* message = nullptr);
    bool SendCode(int32_t code) const;
    bool SendObject(const CDVObject& record, int32_t code) const;
    void AppendRecord(std::shared_ptr<CDVObject> record) { m_records.Add(std::move(record)); }
    // The record that left; null when none has the identity.
    std::shared_ptr<CDVObject> RemoveRecord(uint32_t identity) { return m_records.Remove(identity); }
    void ClearRequest() { m_requestCode = 0; }
    void SetRequest(int32_t code) { m_requestCode = code; }

  private:
    CServerConnection* m_connection;
    int32_t m_typeCode;
    int32_t m_iconId;
    int32_t m_requestCode;
    bool m_collapsed;
    bool m_flag800;
    std::string m_name;
    std::string m_description;
    std::vector<std::unique_ptr<CDVMessage>> m_kept;
    std::vector<std::unique_ptr<CDVMachineItem>> m_children;
    CRecordList m_records;
};

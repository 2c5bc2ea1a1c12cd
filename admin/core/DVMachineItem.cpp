/*
 * Runs one node of the tree: it asks the engine for its contents, turns the answers into records
 * and tells the views. Deliver passes a message down the tree, OnMessage picks out the node's
 * codes, and HandleRecordCodes applies an added, changed or deleted notice to the record list and
 * sends the matching hint. Items own their children, while the connection is only pointed to and
 * may be null, in which case nothing is sent or announced. Removal takes items out of the tree
 * first, announces them next and destroys them last.
 */
#include "admin/core/DVMachineItem.h"

#include <algorithm>

#include "admin/core/ServerConnection.h"
#include "admin/core/TrevalloDoc.h"
#include "platform/RuntimeClass.h"
#include "shared/records/ConfigMessage.h"

// The flag bits share the number with the type and are split off here: 0x4801 gives type 1,
// starting collapsed, with the 0x800 flag set. Bit 0x1000 is masked out and not stored.
CDVMachineItem::CDVMachineItem(CServerConnection* connection, const CItemResources& resources)
    : m_connection(connection),
      m_typeCode(resources.typeCode & ~kFlagBits),
      m_iconId(resources.iconId),
      m_requestCode(resources.requestCode),
      m_collapsed((resources.typeCode & kCollapsedBit) != 0),
      m_flag800((resources.typeCode & kFlag800) != 0),
      m_name(resources.name),
      m_description(resources.description) {}

CDVMachineItem::~CDVMachineItem() = default;

// The code is cleared whether or not the sending succeeded, so a second call sends nothing until
// SetRequest gives a new code.
void CDVMachineItem::Refresh() {
    if (!m_requestCode) return;
    SendCode(m_requestCode);
    m_requestCode = 0;
}

// The default for items without record lists. A success message is kept as a copy; any other
// removes the first kept one with the same id.
void CDVMachineItem::OnMessage(const CDVMessage& message) {
    if (message.m_code != m_typeCode) return;
    if (message.m_success) {
        m_kept.push_back(std::make_unique<CDVMessage>(message));
    } else {
        auto it = std::find_if(m_kept.begin(), m_kept.end(),
                               [&](const auto& kept) { return kept->m_id == message.m_id; });
        if (it != m_kept.end()) m_kept.erase(it);
    }
}

void CDVMachineItem::Deliver(const CDVMessage& message) {
    OnMessage(message);
    // Goes by index and reads the size anew each time, because a handler may add children and so
    // move the vector's storage. A child added on the way gets the message too.
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->Deliver(message);
}

void CDVMachineItem::OnDropSites(const std::vector<std::string>& titles, const std::vector<std::string>& urls,
                                 const RecordEditor& edit) {
    // Stops at the shorter of the two lists, so a title without an address is left out.
    for (size_t i = 0; i < urls.size() && i < titles.size(); ++i) {
        std::unique_ptr<CDVObject> record = NewDroppedRecord(titles[i], urls[i]);
        if (!record || !edit || !edit(*record)) return;
        SendObject(*record, DroppedRecordCode());
    }
}

size_t CDVMachineItem::AddChild(std::unique_ptr<CDVMachineItem> item) {
    m_children.push_back(std::move(item));
    size_t row = m_children.size() - 1;
    // Announced after the insertion, so that a listener finds the child at the row it is given.
    if (m_connection) emit m_connection->itemAdded(this, static_cast<int>(row));
    return row;
}

void CDVMachineItem::RemoveChild(size_t index) {
    if (index >= m_children.size()) return;
    // The local pointer keeps the child alive while its going is announced, although the parent no
    // longer lists it. It is destroyed on return.
    std::unique_ptr<CDVMachineItem> child = std::move(m_children[index]);
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->TellGoing();
}

void CDVMachineItem::TellGoing() {
    // The item first: its row takes those below it along, and its view goes before theirs are asked.
    if (m_connection) emit m_connection->itemGoing(this);
    m_records.Clear();
    for (const auto& child : m_children)
        child->TellGoing();
}

CDVMachineItem* CDVMachineItem::GetChild(size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

// The children are swapped out first, so listeners already see this item without them, and they
// live until the function ends. The item itself stays and is not announced as going.
void CDVMachineItem::ClearAll() {
    m_kept.clear();
    std::vector<std::unique_ptr<CDVMachineItem>> children;
    children.swap(m_children);
    for (const auto& child : children)
        child->TellGoing();
    m_records.Clear();
}

std::unique_ptr<CDVObject> CDVMachineItem::CreateRecord(const CDVMessage& message,
                                                        const std::vector<std::string>& classNames) {
    std::vector<const CRuntimeClass*> classes;
    for (const std::string& name : classNames) {
        // A class this build does not link yet names nothing: its messages create no record.
        if (const CRuntimeClass* cls = CRuntimeClass::FromName(name)) classes.push_back(cls);
    }
    if (classes.empty()) return nullptr;
    CConfigMessage::Parsed parsed =
        CConfigMessage::ParseObject(message.m_raw, classes, CConfigMessage::Identity::kFromHeader);
    return std::move(parsed.record);
}

// True means that the code belongs to this list, even if the record was unreadable, not kept or
// not found.
bool CDVMachineItem::HandleRecordCodes(const CDVMessage& message, const RecordCodes& codes) {
    int32_t code = message.m_code;
    // A list's answer naming a record an added notice already brought changes that one: the views
    // that add a row on the added hint would show it twice.
    bool held = code == codes.added && m_records.Find(message.Identity());
    if (code == codes.added && !held) {
        std::unique_ptr<CDVObject> record = CreateRecord(message, codes.classes);
        if (!record || !Keeps(*record)) return true;
        // The hint comes before the list takes the record: the move leaves `record` null, and
        // views hear of it while the list does not hold it yet.
        Hint(codes.addedHint, record.get());
        m_records.Add(std::move(record));
    } else if (code == codes.changed || held) {
        std::unique_ptr<CDVObject> temporary = CreateRecord(message, codes.classes);
        if (!temporary || !Keeps(*temporary)) return true;
        // With the hint first, views can still read the old values in the list beside the new ones
        // in the temporary, but they are told even when no such record is held.
        if (HintBeforeUpdate()) {
            Hint(codes.changedHint, temporary.get());
            UpdateRecord(message.Identity(), *temporary);
        } else {
            // A change for a record this list does not hold tells nobody.
            if (!UpdateRecord(message.Identity(), *temporary)) return true;
            Hint(codes.changedHint, temporary.get());
        }
    } else if (code == codes.deleted) {
        // This shared pointer keeps the record alive through the hint and its removal from the
        // list.
        std::shared_ptr<CDVObject> record = m_records.Find(message.Identity());
        if (!record) return true;
        if (codes.deletedHintCarriesRecord)
            Hint(codes.deletedHint, record.get());
        else
            Hint(codes.deletedHint, nullptr, &message);
        m_records.Remove(message.Identity());
    } else {
        return false;
    }
    return true;
}

bool CDVMachineItem::HandleSettingValue(const CDVMessage& message, int32_t code, int32_t hint) {
    if (message.m_code != code) return false;
    // A copy is split, since the same message goes on to other items, which need it whole.
    CDVMessage split(message);
    split.SplitText();
    Hint(hint, nullptr, &split);
    return true;
}

// The hint data lives on this stack frame and only points to the record or message, so a view must
// copy what it wants to keep after the call.
void CDVMachineItem::Hint(int32_t hint, const CDVObject* record, const CDVMessage* message) {
    if (!m_connection || !m_connection->Document()) return;
    CUpdateHint data;
    data.record = record;
    data.message = message;
    data.item = this;
    data.connection = m_connection;
    m_connection->Document()->UpdateAllViews(hint, data);
}

bool CDVMachineItem::SendCode(int32_t code) const {
    return m_connection && m_connection->SendCode(code);
}

bool CDVMachineItem::SendObject(const CDVObject& record, int32_t code) const {
    return m_connection && m_connection->SendObject(record, code);
}

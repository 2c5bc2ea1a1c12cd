#include "shared/records/DVObject.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/MemFile.h"
#include "shared/records/CopiesUnder.h"

IMPLEMENT_SERIAL(CDVObject, CObject, 1)

namespace {

constexpr uint32_t kBaseSchema = 1;

// Who carries one identity, in the order they took it; the one carrier most identities have needs
// no allocation.
class CarrierList {
  public:
    bool Empty() const { return !m_first; }
    CDVObject* First() const { return m_first; }
    void Add(CDVObject* object) {
        if (m_first)
            m_later.push_back(object);
        else
            m_first = object;
    }
    void Remove(CDVObject* object) {
        if (m_first != object) {
            std::erase(m_later, object);
        } else if (m_later.empty()) {
            m_first = nullptr;
        } else {
            m_first = m_later.front();
            m_later.erase(m_later.begin());
        }
    }

  private:
    CDVObject* m_first = nullptr;
    std::vector<CDVObject*> m_later;
};

// Identities in use: those held for life by live objects, and who carries which identity now. One
// slot per identity in use, so that an object's own identity costs one entry.
class IdentityRegistry {
  public:
    uint32_t Reserve(CDVObject* object) {
        std::lock_guard lock(m_lock);
        do {
            ++m_next;
        } while (m_next == 0 || m_slots.contains(m_next));
        Slot& slot = m_slots[m_next];
        slot.reserved = true;
        slot.carriers.Add(object);
        return m_next;
    }

    void Move(CDVObject* object, uint32_t from, uint32_t to) {
        if (from == to) return;
        std::lock_guard lock(m_lock);
        Drop(object, from);
        if (to) m_slots[to].carriers.Add(object);
    }

    void Release(CDVObject* object, uint32_t ownId, uint32_t id) {
        std::lock_guard lock(m_lock);
        Drop(object, id, id == ownId);
        if (id != ownId) Drop(nullptr, ownId, true);
    }

    CDVObject* Find(uint32_t id) {
        std::lock_guard lock(m_lock);
        auto it = m_slots.find(id);
        return it == m_slots.end() ? nullptr : it->second.carriers.First();
    }

  private:
    struct Slot {
        bool reserved = false;  // some live object's own identity
        CarrierList carriers;
    };

    // Takes `object` (when not null) off the identity's carriers, and its reservation when
    // `unreserve`; the slot goes once neither is left.
    void Drop(CDVObject* object, uint32_t id, bool unreserve = false) {
        auto it = m_slots.find(id);
        if (it == m_slots.end()) return;
        Slot& slot = it->second;
        if (object) slot.carriers.Remove(object);
        if (unreserve) slot.reserved = false;
        if (!slot.reserved && slot.carriers.Empty()) m_slots.erase(it);
    }

    std::mutex m_lock;
    uint32_t m_next = 0;
    std::unordered_map<uint32_t, Slot> m_slots;
};

IdentityRegistry& Identities() {
    static IdentityRegistry* registry = new IdentityRegistry;  // outlives records destroyed at exit
    return *registry;
}

class CopyingFlag {
  public:
    explicit CopyingFlag(std::atomic<int32_t>& flag) : m_flag(flag) { m_flag.fetch_add(1); }
    ~CopyingFlag() { m_flag.fetch_sub(1); }

  private:
    std::atomic<int32_t>& m_flag;
};

}  // namespace

CDVObject::CDVObject() : m_ownId(Identities().Reserve(this)), m_id(m_ownId) {}

CDVObject::~CDVObject() {
    Identities().Release(this, m_ownId, m_id);
}

void CDVObject::SetId(uint32_t id) {
    Identities().Move(this, m_id, id);
    m_id = id;
}

CDVObject* CDVObject::FindById(uint32_t id) {
    return Identities().Find(id);
}

void CDVObject::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kBaseSchema << m_id;
        return;
    }
    uint32_t schema, id;
    ar >> schema >> id;
    SetId(IsCopying() || CExactCopies::Active() ? id : m_ownId);
}

void CDVObject::CopyFrom(const CDVObject& source) {
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        CopyingFlag flag(source.m_copying);
        const_cast<CDVObject&>(source).Serialize(out);
        out.Close();
    }
    file.Seek(0, CFile::begin);
    CArchive in(&file, CArchive::load);
    CopyingFlag flag(m_copying);
    Serialize(in);
}

/*
 * Gives each CDVObject an identity and tracks which objects carry which one. m_ownId is reserved
 * for the object's whole life, while m_id may change to one shared with others, and the registry
 * is told of each change. Serialize adopts the stored identity during CopyFrom and otherwise
 * returns to m_ownId, so a loaded record does not take its identity from the archive.
 */
#include "shared/DVObject.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/MemFile.h"

IMPLEMENT_SERIAL(CDVObject, CObject, 1)

namespace {

constexpr uint32_t kBaseSchema = 1;

// Identities in use: those held for life by live objects, and who carries which identity now.
class IdentityRegistry {
  public:
    uint32_t Reserve(CDVObject* object) {
        std::lock_guard lock(m_lock);
        do {
            // The counter may wrap, so 0, which is not registered for a carrier, and numbers still
            // reserved or carried are passed over.
            ++m_next;
        } while (m_next == 0 || m_reserved.contains(m_next) || m_carriers.contains(m_next));
        m_reserved.insert(m_next);
        m_carriers[m_next].push_back(object);
        return m_next;
    }

    void Move(CDVObject* object, uint32_t from, uint32_t to) {
        if (from == to) return;
        std::lock_guard lock(m_lock);
        // The reservation of the object's own identity stays, so Reserve gives it to nobody else
        // meanwhile. A target of 0 leaves the object unfindable.
        Drop(object, from);
        if (to) m_carriers[to].push_back(object);
    }

    void Release(CDVObject* object, uint32_t ownId, uint32_t id) {
        std::lock_guard lock(m_lock);
        Drop(object, id);
        m_reserved.erase(ownId);
    }

    CDVObject* Find(uint32_t id) {
        std::lock_guard lock(m_lock);
        auto it = m_carriers.find(id);
        // With several carriers the one registered first wins: if a copy carries its source's 5,
        // FindById(5) gives the source until that is destroyed or moves away.
        return it == m_carriers.end() ? nullptr : it->second.front();
    }

  private:
    void Drop(CDVObject* object, uint32_t id) {
        auto it = m_carriers.find(id);
        if (it == m_carriers.end()) return;
        std::erase(it->second, object);
        if (it->second.empty()) m_carriers.erase(it);
    }

    std::mutex m_lock;
    uint32_t m_next = 0;
    std::unordered_set<uint32_t> m_reserved;
    std::unordered_map<uint32_t, std::vector<CDVObject*>> m_carriers;
};

IdentityRegistry& Identities() {
    static IdentityRegistry* registry = new IdentityRegistry;  // outlives records destroyed at exit
    return *registry;
}

// Counts rather than sets, so overlapping copies of one source do not end each other's copying
// state.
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
    SetId(IsCopying() ? id : m_ownId);
}

void CDVObject::CopyFrom(const CDVObject& source) {
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        CopyingFlag flag(source.m_copying);
        const_cast<CDVObject&>(source).Serialize(out);
        // Flushes the archive's buffer into the file, which must happen before the file is rewound
        // and read.
        out.Close();
    }
    file.Seek(0, CFile::begin);
    CArchive in(&file, CArchive::load);
    CopyingFlag flag(m_copying);
    Serialize(in);
}

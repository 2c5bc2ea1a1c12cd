// Base of every record kept in a data file or sent over the configuration protocol: an identity by
// which the configuration program names the record, the image prefix (schema 1 and the identity),
// and a copy that works for every subclass through its archive image.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Archive.h"

class CDVObject : public CObject {
    DECLARE_SERIAL(CDVObject)
  public:
    CDVObject();
    ~CDVObject() override;
    // Subclasses copy through CopyFrom in their own copy constructors (a base constructor cannot
    // reach their Serialize).
    CDVObject(const CDVObject&) = delete;
    CDVObject& operator=(const CDVObject&) = delete;

    void Serialize(CArchive& ar) override;
    // Writes the source's whole image into memory and reads this object back from it; this object
    // then carries the source's identity.
    void CopyFrom(const CDVObject& source);

    uint32_t GetId() const { return m_id; }
    // The identity a protocol message gave a received record.
    void SetId(uint32_t id);
    bool IsCopying() const { return m_copying.load(std::memory_order_relaxed) != 0; }

    // A live record carrying `id` (the first to take it), or null. The caller keeps the record alive
    // by the lock of the collection that owns it.
    static CDVObject* FindById(uint32_t id);

  private:
    // Handed out at construction and held for life, never reused while the object lives: what a
    // load restores, as the record's own address was.
    uint32_t m_ownId;
    uint32_t m_id;
    mutable std::atomic<int32_t> m_copying{0};
};

// A copy of a record of any class (its own run-time class, through its image), of the static type
// given; it carries the source's identity.
template <typename Record>
std::unique_ptr<Record> CopyRecord(const Record& source) {
    std::unique_ptr<Record> copy(static_cast<Record*>(source.GetRuntimeClass()->CreateObject()));
    copy->CopyFrom(source);
    return copy;
}

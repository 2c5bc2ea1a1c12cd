// An item's records by identity, in the order they arrived. Each record is shared: a row or a dialog
// that still holds one keeps it alive after the list let it go, so nothing shown points at freed
// memory. Models follow the signals; removals and clearing are said before they happen.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/records/DVObject.h"

class CRecordList : public QObject {
    Q_OBJECT
  public:
    using Record = std::shared_ptr<CDVObject>;

    using QObject::QObject;
    ~CRecordList() override;

    // The first record of that identity; null when none has it.
    Record Find(uint32_t identity) const;
    // A record of an identity already held goes as Update would take it, rather than beside it.
    void Add(Record record);
    // Copies the source into the record of that identity (a record of another class is replaced by
    // a copy); null when none has it.
    Record Update(uint32_t identity, const CDVObject& source);
    // The record that left; null when none has the identity.
    Record Remove(uint32_t identity);
    // Silent when there is nothing to clear.
    void Clear();

    const std::vector<Record>& All() const { return m_records; }
    size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    std::vector<Record>::const_iterator begin() const { return m_records.begin(); }
    std::vector<Record>::const_iterator end() const { return m_records.end(); }

  signals:
    void added(const std::shared_ptr<CDVObject>& record);
    void changed(uint32_t identity);
    void aboutToRemove(uint32_t identity);
    void removed(uint32_t identity);
    void aboutToClear();
    void cleared();

  private:
    std::vector<Record>::iterator Position(uint32_t identity);

    std::vector<Record> m_records;
};

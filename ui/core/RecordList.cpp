#include "ui/core/RecordList.h"

#include <algorithm>

CRecordList::~CRecordList() {
    // Whoever still follows hears that the records go with the list.
    Clear();
}

std::vector<CRecordList::Record>::iterator CRecordList::Position(uint32_t identity) {
    return std::find_if(m_records.begin(), m_records.end(),
                        [identity](const Record& record) { return record->GetId() == identity; });
}

CRecordList::Record CRecordList::Find(uint32_t identity) const {
    auto found = std::find_if(m_records.begin(), m_records.end(),
                              [identity](const Record& record) { return record->GetId() == identity; });
    return found == m_records.end() ? nullptr : *found;
}

void CRecordList::Add(Record record) {
    if (!record) return;
    // A list's answer may name again a record a notice brought first: the kept one takes the new
    // contents, so that its row, and whoever holds it, stay.
    if (Find(record->GetId())) {
        Update(record->GetId(), *record);
        return;
    }
    m_records.push_back(record);
    emit added(record);
}

CRecordList::Record CRecordList::Update(uint32_t identity, const CDVObject& source) {
    Record record = Find(identity);
    if (!record) return nullptr;
    if (record->GetRuntimeClass() != source.GetRuntimeClass()) {
        // Another class's image cannot be read into the kept record: a copy takes its place.
        Remove(identity);
        Record copy = CopyRecord(source);
        Add(copy);
        return copy;
    }
    if (record.get() != &source) record->CopyFrom(source);
    emit changed(identity);
    return record;
}

CRecordList::Record CRecordList::Remove(uint32_t identity) {
    auto found = Position(identity);
    if (found == m_records.end()) return nullptr;
    emit aboutToRemove(identity);
    // A follower may have changed the list meanwhile: look again.
    found = Position(identity);
    if (found == m_records.end()) return nullptr;
    Record record = std::move(*found);
    m_records.erase(found);
    emit removed(identity);
    return record;
}

void CRecordList::Clear() {
    if (m_records.empty()) return;
    emit aboutToClear();
    std::vector<Record> gone;
    gone.swap(m_records);
    emit cleared();
}

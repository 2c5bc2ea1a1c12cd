// A database of records kept by a text key (user ID, group name): one data file written through the
// safe-save rule, one lock, the records in insertion order with an exact look-up by key, and the
// add, change and remove operations of the configuration protocol, which find records by identity.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DeferredCalls.h"
#include "platform/StringHash.h"
#include "platform/Sync.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/DVObject.h"
#include "shared/records/OrderedSave.h"
#include "shared/records/SafeSave.h"

// Hands one record to a configuration connection (or to all) with a message code.
using RecordSink = std::function<void(uint32_t code, const CDVObject& record)>;

template <class Record, std::string Record::*Key, uint32_t ListedCode>
class CRecordDatabase : public CDVObject {
  public:
    static constexpr uint32_t kSchema = 1;
    // Runs when a record's key changes, before the record itself does, so the rules that name the
    // old key can follow. Called without the database's lock.
    using RenameHook = std::function<void(const std::string& oldKey, const std::string& newKey)>;

    CRecordDatabase() = default;
    explicit CRecordDatabase(std::string fileName) : m_file(std::move(fileName)) { Load(); }

    // Only while loading or saving the file do the records travel with the schema: a database sent
    // as an object message carries its schema alone.
    void Serialize(CArchive& ar) override {
        CDVObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << kSchema;
            if (!m_fileFlag) return;
            ar << static_cast<uint32_t>(m_records.size());
            for (const auto& record : m_records)
                record->Serialize(ar);
            return;
        }
        uint32_t schema;
        ar >> schema;
        if (!m_fileFlag) return;
        Clear();
        uint32_t count;
        ar >> count;
        for (; count > 0; --count) {
            auto record = std::make_unique<Record>();
            ar.LoadObject(*record);
            Append(std::move(record));
        }
    }

    // Reads the file (or its backup); what an unreadable image yielded up to its fault stays.
    bool Load() {
        CSingleLock lock(&m_lock, TRUE);
        m_dirty = false;
        if (GetFileName().empty()) return false;
        FileFlag file(m_fileFlag);
        int32_t cause = 0;
        bool loaded = safesave::Load(*this, GetFileName(), &cause);
        m_status = cause;
        return loaded;
    }

    bool Save() {
        bool saved = false;
        {
            CDeferredCalls after;
            CSingleLock lock(&m_lock, TRUE);
            SaveAfter(after, &saved);
        }
        return saved;
    }

    void SaveIfDirty() {
        if (m_dirty) Save();
    }

    // The last file or archive error's cause, 0 after success.
    int32_t GetStatus() const { return m_status; }
    const std::string& GetFileName() const { return m_file.GetPath(); }

    void SendAll(const RecordSink& send) const {
        for (const auto& record : CopiesUnder(m_lock, m_records))
            send(ListedCode, *record);
    }

    // The caller holds the lock for as long as it uses the record.
    Record* FindById(uint32_t id) const {
        for (const auto& record : m_records)
            if (record->GetId() == id) return record.get();
        return nullptr;
    }

    // `copy`, when given, receives the stored record as it is now.
    bool Add(std::unique_ptr<Record> record, bool save, Record* copy = nullptr) {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        Record* added = Append(std::move(record));
        if (copy) copy->CopyFrom(*added);
        if (save) SaveAfter(after);
        return true;
    }

    // Takes over the values of the stored record that carries the incoming one's identity.
    bool Modify(const Record& incoming, Record* copy, bool save) {
        std::string oldKey;
        RenameHook rename;
        {
            CSingleLock lock(&m_lock, TRUE);
            const Record* stored = FindById(incoming.GetId());
            if (!stored) return false;
            oldKey = stored->*Key;
            rename = m_rename;
        }
        // The renamed rules take their own locks and may ask this database in turn.
        if (oldKey != incoming.*Key && rename) rename(oldKey, incoming.*Key);
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        Record* stored = FindById(incoming.GetId());
        if (!stored) return false;
        Unindex(*stored);
        stored->CopyFrom(incoming);
        m_index[stored->*Key] = stored;
        if (copy) copy->CopyFrom(*stored);
        if (save) SaveAfter(after);
        return true;
    }

    bool Remove(const Record& incoming, uint32_t* id, bool save) {
        CDeferredCalls after;
        CSingleLock lock(&m_lock, TRUE);
        auto it = std::find_if(m_records.begin(), m_records.end(),
                               [&](const auto& record) { return record->GetId() == incoming.GetId(); });
        if (it == m_records.end()) return false;
        if (id) *id = (*it)->GetId();
        Unindex(**it);
        m_records.erase(it);
        if (save) SaveAfter(after);
        return true;
    }

    void SetRenameHook(RenameHook hook) {
        CSingleLock lock(&m_lock, TRUE);
        m_rename = std::move(hook);
    }

    CCriticalSection& GetLock() const { return m_lock; }
    size_t GetCount() const {
        CSingleLock lock(&m_lock, TRUE);
        return m_records.size();
    }

  protected:
    // Under the lock, with `after` declared before it: the image as it is now, written when `after`
    // runs (its outcome to `saved`, when given). A failed write leaves the changes due, so the next
    // attempt still writes them.
    void SaveAfter(CDeferredCalls& after, bool* saved = nullptr) {
        if (saved) *saved = false;
        if (GetFileName().empty()) return;
        m_dirty = false;
        m_file.SaveAfter(
            after,
            [this](CArchive& ar) {
                FileFlag file(m_fileFlag);
                Serialize(ar);
            },
            [this, saved](bool ok, int32_t cause) {
                m_status = cause;
                if (!ok) m_dirty = true;
                if (saved) *saved = ok;
            });
    }

    // The record stored under the key; callers hold the lock.
    Record* Lookup(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : it->second;
    }

    mutable CCriticalSection m_lock;
    std::vector<std::unique_ptr<Record>> m_records;
    std::atomic<bool> m_dirty{false};

  private:
    // Set while the records travel with the image.
    class FileFlag {
      public:
        explicit FileFlag(bool& flag) : m_flag(flag) { m_flag = true; }
        ~FileFlag() { m_flag = false; }

      private:
        bool& m_flag;
    };

    Record* Append(std::unique_ptr<Record> record) {
        Record* added = record.get();
        m_records.push_back(std::move(record));
        m_index[added->*Key] = added;
        return added;
    }

    // Another record may carry the same key: the look-up then points at that one.
    void Unindex(const Record& record) {
        auto it = m_index.find(record.*Key);
        if (it == m_index.end() || it->second != &record) return;
        auto other = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) {
            return r.get() != &record && (*r).*Key == record.*Key;
        });
        if (other == m_records.end()) {
            m_index.erase(it);
        } else {
            it->second = other->get();
        }
    }

    void Clear() {
        m_index.clear();
        m_records.clear();
    }

    COrderedSave m_file{std::string()};
    std::atomic<int32_t> m_status{0};
    bool m_fileFlag = false;
    StringMap<Record*> m_index;
    RenameHook m_rename;
};

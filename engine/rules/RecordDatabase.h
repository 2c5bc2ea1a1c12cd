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

#include "platform/StringHash.h"
#include "platform/Sync.h"
#include "shared/records/CopiesUnder.h"
#include "shared/records/DVObject.h"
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
    explicit CRecordDatabase(std::string fileName) : m_fileName(std::move(fileName)) { Load(); }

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
        bool loaded = WithFile([this](int32_t* cause) { return safesave::Load(*this, m_fileName, cause); });
        m_dirty = false;
        return loaded;
    }

    bool Save() {
        CSingleLock lock(&m_lock, TRUE);
        bool saved = WithFile([this](int32_t* cause) { return safesave::Save(*this, m_fileName, cause); });
        // A failed save stays due, so the next attempt still writes the changes.
        if (saved) m_dirty = false;
        return saved;
    }

    void SaveIfDirty() {
        if (!m_dirty) return;
        CSingleLock lock(&m_lock, TRUE);
        if (m_dirty) Save();
    }

    // The last file or archive error's cause, 0 after success.
    int32_t GetStatus() const { return m_status; }
    const std::string& GetFileName() const { return m_fileName; }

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
        CSingleLock lock(&m_lock, TRUE);
        Record* added = Append(std::move(record));
        if (copy) copy->CopyFrom(*added);
        if (save) Save();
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
        CSingleLock lock(&m_lock, TRUE);
        Record* stored = FindById(incoming.GetId());
        if (!stored) return false;
        Unindex(*stored);
        stored->CopyFrom(incoming);
        m_index[stored->*Key] = stored;
        if (copy) copy->CopyFrom(*stored);
        if (save) Save();
        return true;
    }

    bool Remove(const Record& incoming, uint32_t* id, bool save) {
        CSingleLock lock(&m_lock, TRUE);
        auto it = std::find_if(m_records.begin(), m_records.end(),
                               [&](const auto& record) { return record->GetId() == incoming.GetId(); });
        if (it == m_records.end()) return false;
        if (id) *id = (*it)->GetId();
        Unindex(**it);
        m_records.erase(it);
        if (save) Save();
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

    // Loads or saves the file with the records in the image, keeping the error's cause as status.
    template <class Step>
    bool WithFile(Step step) {
        if (m_fileName.empty()) return false;
        FileFlag file(m_fileFlag);
        int32_t cause = 0;
        bool done = step(&cause);
        m_status = cause;
        return done;
    }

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

    std::string m_fileName;
    std::atomic<int32_t> m_status{0};
    bool m_fileFlag = false;
    StringMap<Record*> m_index;
    RenameHook m_rename;
};

// One record edited in a dialog: a copy the dialog's fields change, sent on OK with the add code (a
// new record) or the change code (an existing identity), and a watch on the channel for another
// administrator changing or deleting the same record meanwhile.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

#include "shared/records/DVObject.h"

class CChannel;
class CDVMessage;

struct RecordCodes {
    int32_t add = 0;
    int32_t change = 0;
    // Notices that carry the identity of a record another administrator changed or deleted.
    std::vector<int32_t> changed;
    std::vector<int32_t> deleted;
};

class CRecordEdit : public QObject {
    Q_OBJECT
  public:
    enum class Conflict { kNone, kChanged, kDeleted };

    // `isNew`: the record is not stored yet and goes out with the add code.
    CRecordEdit(CChannel& channel, const CDVObject& record, bool isNew, RecordCodes codes,
                QObject* parent = nullptr);
    ~CRecordEdit() override;

    CDVObject& Record() { return *m_copy; }
    const CDVObject& Record() const { return *m_copy; }
    template <class T>
    T& RecordAs() {
        return static_cast<T&>(*m_copy);
    }
    bool IsNew() const { return m_isNew; }
    // What another administrator did to the record since the edit began; a deletion outweighs a
    // change.
    Conflict GetConflict() const { return m_conflict; }

    // Sends the copy: the change code for a stored record, the add code for a new one or one that
    // was deleted meanwhile (keeping the edit means adding it again). False when nothing went out.
    bool Send();

  signals:
    void conflicted(CRecordEdit::Conflict conflict);

  private:
    void OnReceived(const CDVMessage& message);

    CChannel& m_channel;
    std::unique_ptr<CDVObject> m_copy;
    uint32_t m_identity;
    bool m_isNew;
    RecordCodes m_codes;
    Conflict m_conflict = Conflict::kNone;
};

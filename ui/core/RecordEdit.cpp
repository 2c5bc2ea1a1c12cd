/*
 * Keeps a private copy of one record while a dialog edits it and notes when the stored one moves
 * on. Incoming messages set the conflict state, and Send later reads that state to pick its code,
 * so a deletion seen during the edit turns a change into an add.
 */
#include "ui/core/RecordEdit.h"

#include <algorithm>

#include "shared/records/DVMessage.h"
#include "shared/records/DVObject.h"
#include "ui/core/Channel.h"

CRecordEdit::CRecordEdit(CChannel& channel, const CDVObject& record, bool isNew, RecordCodes codes,
                         QObject* parent)
    : QObject(parent),
      m_channel(channel),
      m_copy(CopyRecord(record)),
      m_identity(record.GetId()),
      m_isNew(isNew),
      m_codes(std::move(codes)) {
    // A new record has no stored twin whose notices could concern it.
    if (!m_isNew) connect(&m_channel, &CChannel::received, this, &CRecordEdit::OnReceived);
}

CRecordEdit::~CRecordEdit() = default;

bool CRecordEdit::Send() {
    bool add = m_isNew || m_conflict == Conflict::kDeleted;
    return m_channel.SendObject(*m_copy, add ? m_codes.add : m_codes.change);
}

void CRecordEdit::OnReceived(const CDVMessage& message) {
    if (message.Identity() != m_identity || m_conflict == Conflict::kDeleted) return;
    auto named = [&](const std::vector<int32_t>& codes) {
        return std::find(codes.begin(), codes.end(), message.m_code) != codes.end();
    };
    // Deletion is tested first and may follow an earlier change; a second change notice emits
    // nothing.
    if (named(m_codes.deleted)) {
        m_conflict = Conflict::kDeleted;
    } else if (named(m_codes.changed) && m_conflict == Conflict::kNone) {
        m_conflict = Conflict::kChanged;
    } else {
        return;
    }
    emit conflicted(m_conflict);
}

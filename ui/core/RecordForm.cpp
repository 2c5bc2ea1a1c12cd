/*
 * Edits a copy of one record through per-field get and set functions. Load fills the form from the
 * copy; Store writes the edited fields back into it and sends it, relying on Load having run.
 */
#include "ui/core/RecordForm.h"

#include "platform/RuntimeClass.h"
#include "shared/records/DVObject.h"

std::vector<FormSetting> CRecordForm::Rules(const std::vector<RecordField>& fields) {
    std::vector<FormSetting> rules;
    for (const RecordField& field : fields)
        rules.push_back(field.rule);
    return rules;
}

// The base is initialised before m_access, so Rules reads the fields before they are moved.
CRecordForm::CRecordForm(CChannel* channel, int32_t changeCode, std::vector<RecordField> fields,
                         QObject* parent)
    : CForm(Rules(fields), parent),
      m_channel(channel),
      m_changeCode(changeCode),
      m_access(std::move(fields)) {}

CRecordForm::~CRecordForm() = default;

void CRecordForm::Load(const CDVObject& record) {
    m_record = CopyRecord(record);
    // One bit per field: three give 8 - 1 = 7. The 64-bit shift stays defined at 32 fields.
    Expect(Count() == 0 ? 0 : static_cast<uint32_t>((uint64_t{1} << Count()) - 1));
    for (size_t i = 0; i < Count(); ++i)
        Arrive(i, m_access[i].get(*m_record));
}

void CRecordForm::Store(const std::vector<size_t>& fields) {
    for (size_t i : fields)
        if (Edited(i)) m_access[i].set(*m_record, Commit(i));
    if (m_channel) m_channel->SendObject(*m_record, m_changeCode);
}

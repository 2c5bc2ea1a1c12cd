// A form over the fields of one record: it edits a copy, every value arriving with the record, and a
// save sends the whole copy with the record's change code. A field never edited keeps the record's
// own value, however the form shows it.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "ui/core/Channel.h"
#include "ui/core/Form.h"

class CDVObject;

struct RecordField {
    FormSetting rule;
    // The field's value as text (an integer in decimal), and back into the record.
    std::function<std::string(const CDVObject&)> get;
    std::function<void(CDVObject&, const std::string&)> set;
};

class CRecordForm : public CForm {
    Q_OBJECT
  public:
    // `channel` may be null (nothing is sent) and may go before the form.
    CRecordForm(CChannel* channel, int32_t changeCode, std::vector<RecordField> fields,
                QObject* parent = nullptr);
    ~CRecordForm() override;

    // Copies the record: every value has arrived.
    void Load(const CDVObject& record);
    // The copy with the saved fields in it; null before Load.
    const CDVObject* Record() const { return m_record.get(); }

  protected:
    void Store(const std::vector<size_t>& fields) override;

  private:
    static std::vector<FormSetting> Rules(const std::vector<RecordField>& fields);

    QPointer<CChannel> m_channel;
    int32_t m_changeCode;
    std::vector<RecordField> m_access;
    std::unique_ptr<CDVObject> m_record;
};

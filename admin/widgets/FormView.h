// The base of the right pane's settings forms: the fields of one section's settings by name, filled
// only once every value has arrived (the form is not drawn before), one save for Apply, leaving a
// field, leaving the node and closing the program (which a refused value keeps open).
#pragma once

#include <memory>
#include <optional>

#include "admin/core/SettingsForm.h"
#include "admin/widgets/TrevalloView.h"

class QCheckBox;
class QLineEdit;

class CDVFormView : public CDVTrevalloView {
  public:
    CDVFormView(const ViewContext& context, int32_t helpId);

    void Leave() override;
    int32_t HelpId() const override { return m_helpId; }
    bool TakesCommand(int32_t command) const override;
    const CSettingsForm* Form() const { return m_form ? &*m_form : nullptr; }

  protected:
    // Starts the exchange: the item refreshes, the form is hidden until `replyHint` brought every value.
    void UseSettings(int32_t replyHint, int32_t readCode, int32_t writeCode,
                     std::vector<FormSetting> settings);
    void BindEdit(const char* name, QLineEdit* edit);
    void BindCheck(const char* name, QCheckBox* check);
    // Saves every setting; a refused value is said in a message box and its field takes the focus.
    bool Save();
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    // Every value has arrived and is shown.
    virtual void OnComplete() {}
    // The document's may-close flag is cleared: the program stays open.
    void RefuseClose();

  private:
    void ShowValue(size_t i);
    QWidget* FieldOf(size_t i) const;

    int32_t m_helpId;
    int32_t m_replyHint = 0;
    std::optional<CSettingsForm> m_form;
    std::vector<QWidget*> m_fields;
    bool m_refusing = false;
};

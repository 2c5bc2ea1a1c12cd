// The base of the right pane's forms: the settings of one section by name, asked for on the view's
// connection once the view is complete, its fields bound through the binder and saved at once, on
// leaving the node and when the program closes (which a refused or missing value keeps open).
#pragma once

#include "admin/widgets/TrevalloView.h"
#include "ui/FormBinder.h"
#include "ui/core/SettingsForm.h"

class CDVFormView : public CDVTrevalloView {
  public:
    CDVFormView(const ViewContext& context, int32_t helpId);

    void Leave() override;
    int32_t HelpId() const override { return m_helpId; }
    bool TakesCommand(int32_t command) const override;
    const CSettingsForm* Form() const { return m_form; }

  protected:
    // The section's exchange; its requests go out with the item's refresh, after the subclass is
    // built. The view is not drawn and its fields are not usable until every value has come.
    void UseSettings(int32_t readCode, int32_t writeCode, int32_t replyCode,
                     std::vector<FormSetting> settings);
    CSettingsForm* Settings() const { return m_form; }
    CFormBinder* Binder() const { return m_binder; }
    // Saves every setting; false when a value is refused (said, its field focused) or missing.
    bool Save();
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    // Every value has arrived and is shown.
    virtual void OnComplete() {}
    // The document's may-close flag is cleared: the program stays open.
    void RefuseClose();

  private:
    void InitialUpdate();

    int32_t m_helpId;
    CSettingsForm* m_form = nullptr;
    CFormBinder* m_binder = nullptr;
};

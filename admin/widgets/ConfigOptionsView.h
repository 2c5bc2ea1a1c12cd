// The engine-wide options: remote configuration, the tray program's switches and the address the
// engine accepts connections on.
#pragma once

#include <map>
#include <string>

#include "admin/widgets/FormView.h"

class QCheckBox;
class QLineEdit;

class CConfigOptionsView : public CDVFormView {
  public:
    explicit CConfigOptionsView(const ViewContext& context);

    QCheckBox* Check(const char* name) const;
    QLineEdit* AcceptIp() const { return m_acceptIp; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;

  private:
    // A changed address is saved when good; else it is said and the one before comes back.
    bool TakeAcceptIp();

    std::map<std::string, QCheckBox*> m_checks;
    QLineEdit* m_acceptIp;
};

// The IP Ranges node: the ranges of client addresses the engine admits (none: every address). Each
// Add and Remove goes to the engine at once and the lines follow its answers, so the view holds
// nothing unsent.
#pragma once

#include "admin/widgets/FormView.h"

class CDVIPRanges;
class CIPRangeFields;

class CIPMasksView : public CDVFormView {
    Q_OBJECT
  public:
    explicit CIPMasksView(const ViewContext& context);

    CIPRangeFields* Fields() const { return m_fields; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;

  private:
    CDVIPRanges* Ranges() const;

    CIPRangeFields* m_fields;
};

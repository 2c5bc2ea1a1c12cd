// The "IP Ranges" page of a proxy service (the service's own admission ranges, used instead of the
// engine's when its check is on), and its tab twin for a DHCP scope's excluded ranges: one body on
// each of the two page bases. Add and Remove change the list at once; the dialog works on a copy,
// so Cancel drops them with it.
#pragma once

#include "ui/PropertyPage.h"
#include "ui/SAPrefsSubDlg.h"

class CIPMaskList;
class CIPRangeFields;
class CProxy;
class QCheckBox;
class QLabel;

class CIPRangesBody {
  public:
    // `useOwn` null: excluded ranges, always edited.
    CIPRangesBody(CIPMaskList& list, int32_t* useOwn) : m_list(list), m_useOwn(useOwn) {}

    void Build(QWidget& page);
    void Write();
    CIPRangeFields* Fields() const { return m_fields; }
    QCheckBox* UseOwnBox() const { return m_check; }

  private:
    void ApplyEnableRule();

    CIPMaskList& m_list;
    int32_t* m_useOwn;
    QCheckBox* m_check = nullptr;
    CIPRangeFields* m_fields = nullptr;
};

class CProxyIPRanges : public CSAPrefsSubDlg {
    Q_OBJECT
  public:
    explicit CProxyIPRanges(CProxy& proxy, QWidget* parent = nullptr);
    CIPRangesBody& Body() { return m_body; }
    void OnOK() override { m_body.Write(); }

  protected:
    void OnInitPage() override { m_body.Build(*this); }

  private:
    CIPRangesBody m_body;
};

class CProxyIPRangesTab : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CProxyIPRangesTab(CIPMaskList& excluded, QWidget* parent = nullptr);
    CIPRangesBody& Body() { return m_body; }

  protected:
    void OnInitPage() override { m_body.Build(*this); }

  private:
    CIPRangesBody m_body;
};

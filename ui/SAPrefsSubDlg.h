// A page of the tree-of-pages dialog. Its template id names the page and is its help topic.
#pragma once

#include "ui/PropertyPage.h"

class CSAPrefsSubDlg : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CSAPrefsSubDlg(int templateId, QWidget* parent = nullptr)
        : CPropertyPage(templateId, parent), m_templateId(templateId) {}

    int TemplateId() const { return m_templateId; }

  private:
    int m_templateId;
};

// Prefetch's settings and the list of addresses it never prefetches.
#pragma once

#include "admin/widgets/FormView.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class CDVPrefetch;
class CFilterListEditor;

class CPrefetchOptionsView : public CDVFormView {
  public:
    // Builds the view for the given context; explicit, so a context never turns into a view
    // unasked.
    explicit CPrefetchOptionsView(const ViewContext& context);

    QLineEdit* Field(const char* name) const;
    QListWidget* Filters() const { return m_filters; }
    QLineEdit* NewFilter() const { return m_newFilter; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    void OnComplete() override;

  private:
    CDVPrefetch* Prefetch() const;

    // The edits by field name. The map holds plain pointers, so clearing it deletes no widget.
    std::map<std::string, QLineEdit*> m_edits;
    // This pointer and those below have no initialiser, so the constructor must set them before an
    // accessor hands one out.
    QListWidget* m_filters;
    QLineEdit* m_newFilter;
    QPushButton* m_add;
    QPushButton* m_remove;
    CFilterListEditor* m_filterList;
};

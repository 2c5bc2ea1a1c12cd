// The controls of IP-range editing that the IP Ranges view and the IP Ranges pages share: the list
// of "lower<tab>upper" lines, the two address fields with the upper one following the lower one,
// Add (also Enter in either field) and Remove. Add checks the two addresses and says `invalidText`
// when one is not dotted; what Add and Remove then do is the owner's.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

#include "admin/core/IPRangeRules.h"

class CIPMask;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CIPRangeFields : public QWidget {
    Q_OBJECT
  public:
    CIPRangeFields(const char* invalidText, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    QLineEdit* LowerBox() const { return m_lower; }
    QLineEdit* UpperBox() const { return m_upper; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

    void AddLine(const CIPMask& mask);
    void SetLine(const CIPMask& mask);
    // The selection stays at the same place, or on the new last line.
    void RemoveLine(uint32_t identity);
    void Clear();
    int LineCount() const;
    // The identity of the selected line's range, 0 when none is selected.
    uint32_t Selected() const;
    // Both fields emptied, after a range was taken.
    void ClearFields();
    // Off: everything but the list's lines is greyed (the page's own ranges are not used).
    void SetUsable(bool usable);
    void ApplyButtonRules();

  signals:
    // Both addresses are dotted.
    void addRequested(const std::string& lower, const std::string& upper);
    void removeRequested(uint32_t identity);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int Row(uint32_t identity) const;
    void OnAdd();

    const char* m_invalidText;
    QListWidget* m_list;
    QLineEdit* m_lower;
    QLineEdit* m_upper;
    QPushButton* m_add;
    QPushButton* m_remove;
    CMirrorRule m_mirror;
    bool m_usable = true;
};

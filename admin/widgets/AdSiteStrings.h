// The ad strings' editor of the ad-site dialog and the ad database view: an entry field, Add and
// Remove, and the list. Add is enabled with text in the entry and is the default button while the
// entry has the focus; Remove with a string selected, after which the selection stays at its place.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CAdSiteStrings : public QWidget {
    Q_OBJECT
  public:
    CAdSiteStrings(const QString& listLabel, QWidget* parent = nullptr);

    QLineEdit* Entry() const { return m_entry; }
    QListWidget* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

    std::vector<std::string> Strings() const;
    void SetStrings(const std::vector<std::string>& strings);
    // Appends in order, as typed (no test for duplicates).
    void Append(const std::vector<std::string>& strings);

  signals:
    // Add or Remove changed the list.
    void edited();

  private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void AddEntry();
    void RemoveSelected();
    void ApplyButtonRule();

    QLineEdit* m_entry;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_remove;
};

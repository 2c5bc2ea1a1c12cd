// The HTTP cache: its size, folder and how often cached files are compared with their origin,
// and the patterns of files always compared.
#pragma once

#include "admin/widgets/FormView.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class CDVStorage;
class CFilterListEditor;

class CCacheView : public CDVFormView {
  public:
    explicit CCacheView(const ViewContext& context);

    QLineEdit* DiskSize() const { return m_diskSize; }
    QLineEdit* Folder() const { return m_folder; }
    QAbstractButton* CompareButton(int compare) const { return m_compare[compare]; }
    QSpinBox* Days() const { return m_days; }
    QSpinBox* Hours() const { return m_hours; }
    QListWidget* Patterns() const { return m_patterns; }
    QLineEdit* NewPattern() const { return m_newPattern; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* ClearButton() const { return m_clear; }
    QPushButton* ChooseButton() const { return m_choose; }

  protected:
    void OnUpdate(int32_t hint, const CUpdateHint& data) override;
    void OnComplete() override;

  private:
    QWidget* BuildCompare();
    QWidget* BuildPatterns();
    CDVStorage* Storage() const;
    // The folder typed or chosen: refused with a message, or taken and saved.
    bool TakeFolder(std::string folder, bool chosen);
    void ChooseFolder();
    void EnablePeriod();

    QLineEdit* m_diskSize;
    QLineEdit* m_folder;
    QAbstractButton* m_compare[3];
    QSpinBox* m_days;
    QSpinBox* m_hours;
    std::vector<QWidget*> m_period;
    QCheckBox* m_ignoreCase;
    QListWidget* m_patterns;
    QLineEdit* m_newPattern;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_clear;
    QPushButton* m_choose;
    CFilterListEditor* m_patternList;
};

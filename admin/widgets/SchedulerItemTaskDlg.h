// The task sheet's "Task" page: name, description, and by the task's kind the address to fetch and
// its link depth or the maintenance operation and the users it applies to; whether it is enabled,
// deleted when done, and how its last run went.
#pragma once

#include "ui/PropertyPage.h"

class CSchedulerItem;
class CServerConnection;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSchedulerItemTaskDlg : public CPropertyPage {
    Q_OBJECT
  public:
    // `connection`: where "Apply To" finds the users and groups; null leaves it unusable.
    CSchedulerItemTaskDlg(CSchedulerItem& task, const CServerConnection* connection,
                          QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* DescriptionEdit() const { return m_description; }
    QLineEdit* AddressEdit() const { return m_address; }
    QPushButton* FavoritesButton() const { return m_favorites; }
    QLineEdit* DepthEdit() const { return m_depth; }
    QComboBox* OperationCombo() const { return m_operation; }
    QPushButton* ApplyToButton() const { return m_applyTo; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QCheckBox* DeleteWhenDoneBox() const { return m_deleteWhenDone; }
    QLineEdit* StatusEdit() const { return m_status; }

    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    void ApplyVisibility();
    void ImportFavorite();
    void ApplyTo();
    int32_t Kind() const;

    CSchedulerItem& m_task;
    const CServerConnection* m_connection;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QLabel* m_addressText;
    QLineEdit* m_address;
    QPushButton* m_favorites;
    QLabel* m_depthText;
    QLineEdit* m_depth;
    QLabel* m_operationText;
    QComboBox* m_operation;
    QLabel* m_applyToText;
    QPushButton* m_applyTo;
    QCheckBox* m_enabled;
    QCheckBox* m_deleteWhenDone;
    QLineEdit* m_status;
};

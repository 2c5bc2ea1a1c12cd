// The user sheet's "Accounting" page: five counters with their rates and charges, and the total.
// While the sheet is open the engine's counter notices reload the quantities; rates stay as typed.
#pragma once

#include <array>

#include "admin/core/UserAccountingForm.h"
#include "ui/PropertyPage.h"

class CUser;
class QLineEdit;
class QPushButton;

class CUserAccounting : public CPropertyPage {
    Q_OBJECT
  public:
    explicit CUserAccounting(CUser& user, QWidget* parent = nullptr);

    QLineEdit* QuantityBox(int row) const { return m_quantity.at(static_cast<size_t>(row)); }
    QLineEdit* RateBox(int row) const { return m_rate.at(static_cast<size_t>(row)); }
    QLineEdit* SubtotalBox(int row) const { return m_subtotal.at(static_cast<size_t>(row)); }
    QLineEdit* TotalBox() const { return m_total; }
    QPushButton* ResetButton() const { return m_reset; }

    // The record's counters changed: the quantities show them again.
    void Reload();
    void Reset();

    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    static constexpr size_t kRows = CUserAccountingForm::kRows;
    // The edits' texts into the form: 0, or 313 said with the first bad quantity focused.
    int TakeEdits(bool say);
    void ShowForm();

    CUser& m_user;
    CUserAccountingForm m_form;
    std::array<QLineEdit*, kRows> m_quantity;
    std::array<QLineEdit*, kRows> m_rate;
    std::array<QLineEdit*, kRows> m_subtotal;
    QLineEdit* m_total;
    QPushButton* m_reset;
};

// The DHCP options editor: the option list, the chosen option's enabled box and its value by type
// (hexadecimal integers, text, an address, a flag, or an address list with Resolve, Add, Remove, Up
// and Down). Edits go into the options at once; an option whose value does not read cannot be left.
// The service's own options are always edited; a scope's or reservation's only while "Use Global
// DHCP Options" is off.
#pragma once

#include <QWidget>

#include <cstdint>

class CDHCPOption;
class CDHCPOptions;
class CDialogList;
class CDialogListModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CDHCPOptionsEditor : public QWidget {
    Q_OBJECT
  public:
    enum Mode { kService = 0, kScopeOrReservation = 1 };
    static constexpr const char* kListName = "DHCP Options List";

    CDHCPOptionsEditor(CDHCPOptions& options, Mode mode, QWidget* parent = nullptr);
    ~CDHCPOptionsEditor() override;

    // Takes the shown option's value in; false (with message 366) when it does not read.
    bool Validate();
    // A scope's or reservation's list under "Use Global DHCP Options" sends none of its own: the
    // engine sends every option that has a value, and the flag is not in the image.
    void WriteUseGlobal();
    // Shows the option of that number.
    void SelectOption(uint8_t number);

    CDialogList* List() const { return m_list; }
    QCheckBox* UseGlobalBox() const { return m_useGlobal; }
    QCheckBox* EnabledBox() const { return m_enabled; }
    QCheckBox* FlagBox() const { return m_flag; }
    QLabel* DataLabel() const { return m_dataLabel; }
    QLineEdit* DataEdit() const { return m_data; }
    QLineEdit* AddressEdit() const { return m_address; }
    QListWidget* AddressList() const { return m_addresses; }
    QPushButton* ResolveButton() const { return m_resolve; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* UpButton() const { return m_up; }
    QPushButton* DownButton() const { return m_down; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildValueControls();
    CDHCPOption* Current() const;
    void OnCurrentRowChanged(int row, int previousRow);
    // Writes the shown values into the option; false when the value does not read.
    bool Store();
    void Show(CDHCPOption* option);
    void ApplyControlRules();
    void UpdateDefaultButton();
    void SayInvalidOnce();
    void Resolve();
    void AddAddress();
    void RemoveAddress();
    void MoveAddress(int step);

    CDHCPOptions& m_options;
    Mode m_mode;
    CDialogListModel* m_model;
    CDialogList* m_list;
    QCheckBox* m_useGlobal;
    QCheckBox* m_enabled;
    QLabel* m_dataLabel;
    QLineEdit* m_data;
    QPushButton* m_resolve;
    QCheckBox* m_flag;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QPushButton* m_add;
    QListWidget* m_addresses;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
    int m_current = -1;  // the option number shown, -1 for none
    bool m_sayPending = false;
    bool m_reselecting = false;
};

// "Filter from Site": the content filter of one site. Each switch is on, off or grey (as the rule for
// all sites says), and each group of switches applies to its own users and groups unless the rule
// takes those of the rule for all sites.
#pragma once

#include <array>

#include "shared/records/FilterSite.h"
#include "ui/RecordDialog.h"

class CFavoritesButton;
class CServerConnection;
struct CFavorite;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CFilterSiteDlg : public CRecordDialog {
    Q_OBJECT
  public:
    static constexpr const char* kNoAddress = "Please enter an address.";
    // kByCaller: OK keeps the fields in Edit().Record() and sends nothing (a dropped shortcut).
    enum class Sending { kOnOk, kByCaller };
    enum Group { kDiversions, kActiveContent, kMetaDescription, kGroups };

    CFilterSiteDlg(CServerConnection& connection, const CFilterSite& site, bool isNew,
                   Sending sending = Sending::kOnOk, QWidget* parent = nullptr);

    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* DescriptionBox() const { return m_description; }
    // In the order of the dialog: Diversions, Active Content, Meta Description Filtering.
    QCheckBox* Switch(int index) const { return m_switches.at(static_cast<size_t>(index)); }
    QCheckBox* UseGlobalBox() const { return m_useGlobal; }
    QPushButton* ApplyToButton(Group group) const { return m_applyTo.at(group); }
    CFavoritesButton* FavoritesButton() const { return m_favorites; }

    void accept() override;

  protected:
    void Store(CDVObject& record) override;
    void Commit() override;

  private:
    CUsersAndGroups& Selection(CFilterSite& site, Group group) const;
    void ApplyUseGlobal();
    void EditApplyTo(Group group);
    void ImportFavorite(const CFavorite& favorite);

    CServerConnection& m_connection;
    Sending m_sending;
    // The selections as edited; the fourth is the one no group shows.
    CFilterSite m_selections;
    QLineEdit* m_name;
    QLineEdit* m_description;
    std::array<QCheckBox*, 15> m_switches{};
    std::array<QPushButton*, kGroups> m_applyTo{};
    QCheckBox* m_useGlobal;
    CFavoritesButton* m_favorites;
};

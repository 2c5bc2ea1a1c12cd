// One entry of the four site lists (banned, approved, not cached, not prefetched): its caption,
// address label and switches follow the entry's kind. A typed URL is kept as its host unless the
// entry matches URLs or text; the program's own information host may not be banned.
#pragma once

#include "shared/records/UsersAndGroups.h"
#include "ui/RecordDialog.h"

class CFavoritesButton;
class CServerConnection;
class CSite;
struct CFavorite;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CSiteDlg : public CRecordDialog {
    Q_OBJECT
  public:
    enum class Kind { kBanned, kApproved, kDontCache, kDontPrefetch };
    // kByCaller: OK keeps the fields in Edit().Record() and sends nothing (a dropped shortcut, which
    // its list sends itself).
    enum class Sending { kOnOk, kByCaller };

    CSiteDlg(CServerConnection& connection, const CSite& site, bool isNew, Sending sending = Sending::kOnOk,
             QWidget* parent = nullptr);

    static Kind KindOf(const CSite& site);
    static QString Caption(Kind kind);

    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* DescriptionBox() const { return m_description; }
    QLineEdit* AddressBox() const { return m_address; }
    // Ban containing the text (banned) or exception URL (approved); null for the other kinds.
    QCheckBox* MatchBox() const { return m_match; }
    QCheckBox* IgnoreCaseBox() const { return m_ignoreCase; }
    QPushButton* ApplyToButton() const { return m_applyTo; }
    CFavoritesButton* FavoritesButton() const { return m_favorites; }

    void accept() override;

  protected:
    void Store(CDVObject& record) override;
    void Commit() override;

  private:
    // A dotted host name typed as the name, with no address yet, becomes the address.
    void FillAddressFromName();
    QString TypedAddress() const;
    void EditApplyTo();
    void ImportFavorite(const CFavorite& favorite);

    CServerConnection& m_connection;
    Kind m_kind;
    Sending m_sending;
    CUsersAndGroups m_appliesTo;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QLineEdit* m_address;
    QCheckBox* m_match = nullptr;
    QCheckBox* m_ignoreCase = nullptr;
    QPushButton* m_applyTo;
    CFavoritesButton* m_favorites;
};

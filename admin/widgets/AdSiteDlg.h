// "Advertisement URLs": one ad site, a host (or address) with the strings that mark advertisements
// on it and its two switches. A name typed as a URL keeps its host; its path waits in the entry
// field, ready to be added.
#pragma once

#include "admin/core/TrevalloStrings.h"
#include "ui/RecordDialog.h"

class CAdSite;
class CAdSiteStrings;
class CFavoritesButton;
class CServerConnection;
struct CFavorite;
class QCheckBox;
class QLabel;
class QLineEdit;

class CAdSiteDlg : public CRecordDialog {
    Q_OBJECT
  public:
    static constexpr const char* kNoName = trevallo::kNameBlank;
    // Where unfiltered ads are reported.
    static constexpr const char* kReportAddress = "mailto:adreports@brackenfold.invalid";
    // kByCaller: OK keeps the fields in Edit().Record() and sends nothing (a dropped shortcut).
    enum class Sending { kOnOk, kByCaller };

    CAdSiteDlg(CServerConnection& connection, const CAdSite& site, bool isNew,
               Sending sending = Sending::kOnOk, QWidget* parent = nullptr);

    QLineEdit* NameBox() const { return m_name; }
    QLineEdit* DescriptionBox() const { return m_description; }
    CAdSiteStrings* Strings() const { return m_strings; }
    QCheckBox* SubHttpBox() const { return m_subHttp; }
    QCheckBox* SkipGlobalsBox() const { return m_skipGlobals; }
    CFavoritesButton* FavoritesButton() const { return m_favorites; }
    QLabel* ReportLink() const { return m_report; }

  protected:
    void Store(CDVObject& record) override;
    void Commit() override;

  private:
    void NormaliseName();
    void ImportFavorite(const CFavorite& favorite);

    Sending m_sending;
    QLineEdit* m_name;
    QLineEdit* m_description;
    CAdSiteStrings* m_strings;
    QCheckBox* m_subHttp;
    QCheckBox* m_skipGlobals;
    CFavoritesButton* m_favorites;
    QLabel* m_report;
};

// A link label in the program's link style: underlined blue, the hand cursor, opened by the desktop.
QLabel* NewLinkLabel(const QString& text, const QString& target, QWidget* parent);

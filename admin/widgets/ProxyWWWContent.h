// The content the HTTP service strips from pages and the word lists that block them, with the users
// and groups each kind of filter applies to.
#pragma once

#include <array>

#include "admin/widgets/ProxyFormPage.h"

class CServerConnection;
class CUsersAndGroups;
class CWWWProxy;
class QPushButton;

class CProxyWWWContent : public CProxyFormPage {
    Q_OBJECT
  public:
    enum Filters { kDiversions, kActiveContent, kMetaFiltering, kFilterKinds };

    CProxyWWWContent(const proxy_pages::ServicePage& planned, CWWWProxy& proxy,
                     const CServerConnection& connection, QWidget* parent = nullptr);

    QPushButton* ApplyToButton(Filters filters) const { return m_applyTo[filters]; }

  protected:
    void Build() override;

  private:
    CUsersAndGroups& Selection(Filters filters) const;
    // The selection sheet on a copy; OK puts the copy into the service at once.
    void EditSelection(Filters filters);

    const CServerConnection& m_connection;
    std::array<QPushButton*, kFilterKinds> m_applyTo{};
};

// "Select Users": the connection's users whose IDs are not left out.
#pragma once

#include "admin/widgets/SelectNamesDlg.h"

class CServerConnection;

class CSelectUsersDlg : public CSelectNamesDlg {
    Q_OBJECT
  public:
    CSelectUsersDlg(const CServerConnection& connection, const std::vector<std::string>& leaveOut,
                    QWidget* parent = nullptr);
};

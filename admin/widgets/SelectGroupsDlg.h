// "Select Groups": the connection's groups whose names are not left out.
#pragma once

#include "admin/widgets/SelectNamesDlg.h"

class CServerConnection;

class CSelectGroupsDlg : public CSelectNamesDlg {
    Q_OBJECT
  public:
    CSelectGroupsDlg(const CServerConnection& connection, const std::vector<std::string>& leaveOut,
                     QWidget* parent = nullptr);
};

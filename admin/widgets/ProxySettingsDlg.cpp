#include "admin/widgets/ProxySettingsDlg.h"

bool RunProxySettings(CProxy&, const CServerConnection&, QWidget*) {
    return false;
}
void ForgetProxySettingsPage() {}

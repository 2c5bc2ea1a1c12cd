#include "admin/widgets/ProxyServicePages.h"

void AddServicePages(CPrefsTreeDlg&, CProxy&, const CServerConnection&) {}

// The pages a service class adds to its settings dialog, after General and Binding.
#pragma once

class CPrefsTreeDlg;
class CProxy;
class CServerConnection;

void AddServicePages(CPrefsTreeDlg& dialog, CProxy& proxy, const CServerConnection& connection);

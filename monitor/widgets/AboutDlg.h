// "About Vantorix": the program's name and version, the maker's name and address, the emblem and
// the maker's banner; the two link texts and both pictures open the maker's pages. One at a time:
// asking again brings the open one forward. Shown without a nested event loop; while open it shows
// the tray's icon as its own.
#pragma once

#include <QDialog>

class CMonitorApp;
class QLabel;
class QWidget;

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* kMakerSite = "https://www.quobrel.example/";
    static constexpr const char* kSalesPage = "https://www.quobrel.example/vantorix/buy/";

    explicit CAboutDlg(CMonitorApp& app, QWidget* parent = nullptr);

    QLabel* VersionText() const { return m_version; }

  private:
    CMonitorApp& m_app;
    QLabel* m_version;
};

void OpenAboutDialog(CMonitorApp& app, QWidget* parent);

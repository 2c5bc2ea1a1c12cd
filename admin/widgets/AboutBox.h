// The program's name and version, the version of the engine it is logged in to, and two pictures
// and two links that open the maker's pages.
#pragma once

#include <QDialog>
#include <QUrl>

#include <map>
#include <string>

class QLabel;

class CAboutBox : public QDialog {
  public:
    // `engineVersion`: empty when no engine is logged in.
    CAboutBox(const std::string& engineVersion, QWidget* parent = nullptr);

    QLabel* EngineVersionLabel() const { return m_engineVersion; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddLink(QWidget* widget, const QUrl& url);

    QLabel* m_engineVersion;
    std::map<QObject*, QUrl> m_links;
};

// A widget that is a link: the hand cursor over it, and a left click opens its address. Texts that
// are links are drawn underlined in blue.
#pragma once

#include <QObject>
#include <QUrl>

class QLabel;
class QWidget;

class CLinkArea : public QObject {
    Q_OBJECT
  public:
    // The link lives as long as the widget.
    static void Attach(QWidget* widget, const QUrl& url);
    static void StyleAsLink(QLabel* label);

    const QUrl& Url() const { return m_url; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CLinkArea(QWidget* widget, const QUrl& url);

    QUrl m_url;
};

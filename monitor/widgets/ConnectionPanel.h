// What the Connection page and the Status dialog share: the state picture and texts, the link's
// figures, Connect and Disconnect, the satellite line and the maker's picture link, all copied from
// a CConnectionModel. Its 100 ms tick runs only while the panel is on screen.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "monitor/core/ConnectionModel.h"

class CDIBStatic;
class CMonitorApp;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

class CConnectionPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kMakerSite = "https://www.quobrel.example/";

    CConnectionPanel(CMonitorApp& app, CConnectionModel::Window window, QWidget* parent = nullptr);

    const ConnectionView& View() const { return m_model.View(); }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* DisconnectButton() const { return m_disconnect; }
    // The maker's picture with "A product of:", hidden when Setup "ShowAds" is 0.
    QWidget* AdsArea() const { return m_ads; }
    // Takes the application's facts again and runs a tick at once.
    void Refresh();

  signals:
    void viewChanged();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnEngineMessage(const CDVMessage& message);
    void Tick();
    void ShowView();

    CMonitorApp& m_app;
    CConnectionModel m_model;
    QTimer m_timer;
    QLabel* m_picture;
    QLabel* m_status;
    QLabel* m_secondLine;
    QLineEdit *m_received, *m_sent, *m_speed, *m_duration;
    QPushButton *m_connect, *m_disconnect;
    QWidget* m_satellite;
    QWidget* m_ads;
    CDIBStatic* m_maker;
    QPointer<QMessageBox> m_question;
};

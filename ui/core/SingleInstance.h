// One program of a name per user and state folder: the first start listens on a local socket; a
// later start finds it, asks it to come to the front and ends.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
  public:
    // `name`: the program's instance name ("BrackenfoldTrevallo", "VantorixMonitor").
    explicit CSingleInstance(QString name, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // True when this is the first instance (it now listens); false when another one runs and has
    // been told to come to the front.
    bool Claim();
    // The local socket name: one per name, user and state folder.
    QString SocketName() const;

  signals:
    // A later start asked this instance to come to the front.
    void activateRequested();

  private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};

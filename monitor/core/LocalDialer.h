// This computer's own dialling, for when the sharing computer's engine is gone: the dialer thread
// over the administrator's commands in the profile's "DialOnDemand" section, and the entry last
// chosen, kept there with its user and scrambled password. What the thread reports reaches the
// object's own thread as queued calls, so windows never wait on a command.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/link/CommandDialBackEnd.h"
#include "platform/link/LinkClock.h"

class CRasDialerThread;

class CLocalDialer : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* kSection = "DialOnDemand";
    static constexpr const char* kPasswordKey = "MaplecrestOtters";
    // Attempts of a dial asked for here; the thread starts with one retry until an entry is set.
    static constexpr int kDialTries = 3;
    static constexpr int kFirstRetries = 1;

    // The clock the settle time after a good dial counts on.
    explicit CLocalDialer(std::shared_ptr<ILinkClock> clock = std::make_shared<SteadyLinkClock>(),
                          QObject* parent = nullptr);
    ~CLocalDialer() override;

    // The four commands as this computer's profile holds them.
    static DialCommands ReadCommands();

    // Starts the dialer thread with an empty entry and no idle hang-up; false when it could not.
    bool Start();
    // Abandons a dial under way, hangs up a link dialled here and waits for the thread's end.
    void Stop();
    bool IsStarted() const { return m_thread != nullptr; }
    // A dial command is set: a dial can place a call.
    bool CanDial() const;

    // Each kept in the profile and handed, with the rest of the entry, to the thread.
    void SetEntryName(const std::string& name);
    void SetUserId(const std::string& userId);
    void SetPassword(const std::string& password);
    std::string EntryName() const;
    std::string UserId() const;
    std::string Password() const;

    // Runs the list command on a thread of its own; entriesListed follows.
    void ListEntries();
    // Dials the entry set. False when no call is placed (no thread, no dial command, no entry):
    // nothing follows then. Otherwise progress notices and then dialEnded follow.
    bool Dial();
    // Abandons the dial under way, ending its command's process group; dialEnded follows.
    void CancelDial();
    // A link dialled here goes down; links this program did not dial are left alone.
    void HangUpIfConnected();
    bool IsDialing() const;
    // A dial of this program brought the link up and nothing has hung it up since.
    bool IsConnected() const;

  signals:
    // A dial's progress: the state as the dialer tells it, and with an error its text.
    void progress(int32_t state, int32_t error, const QString& errorText);
    void dialEnded(bool up);
    void entriesListed(const QStringList& names);

  private:
    // The object as the thread's callbacks see it: gone once the object is destroyed. Guarded by
    // the hand-over lock of Post.
    struct Mailbox {
        CLocalDialer* receiver = nullptr;
    };
    // Runs `call` on the object's thread later, unless the object is gone by then.
    template <class Call>
    static void Post(const std::shared_ptr<Mailbox>& mailbox, Call call);
    void HandEntryOn();

    std::shared_ptr<ILinkClock> m_clock;
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    std::unique_ptr<CRasDialerThread> m_thread;
};

// The Monitor branch: active requests, statistics, current users and the two report lists.
#pragma once

#include <functional>

#include "admin/core/DVMachineItem.h"
#include "shared/records/ConfigCodes.h"

class CDVActivity : public CDVMachineItem {
  public:
    explicit CDVActivity(CServerConnection* connection);
    // Starts watching and asks for the active requests.
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    bool Watching() const { return m_watching; }
    // Sends 2 and empties the list.
    void StopWatching();
    // 123 pauses the request notices, 122 resumes them.
    void Pause(bool pause);
    bool Paused() const { return m_paused; }
    // The list view asks again each time it opens.
    void Rearm() { SetRequest(1); }
    // Past 74 rows the notices pause (once) until the list is down to 65 again, so that a busy
    // engine does not flood the program.
    void FollowRowCount(size_t rows);
    bool Cancel(const CDVObject& request) const { return SendObject(request, CFG_CANCEL_REQUEST); }
    bool CancelAllPrefetch() const { return SendCode(CFG_CANCEL_PREFETCH_REQUESTS); }
    bool CancelAllScheduled() const { return SendCode(CFG_CANCEL_SCHEDULED_REQUESTS); }

    static constexpr size_t kPauseAbove = 74;
    static constexpr size_t kResumeAtMost = 65;

  private:
    bool m_watching = false;
    bool m_paused = false;
};

class CDVPerformance : public CDVMachineItem {
  public:
    explicit CDVPerformance(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    void RequestStatistics() { SendCode(36); }
    void ResetStatistics() { SendCode(37); }
    // Asks for a snapshot unless the last one asked for has not come: however slow the engine,
    // one request at a time.
    bool PollStatistics();
    bool Awaiting() const { return m_awaiting; }

  private:
    bool m_awaiting = false;
};

class CDVCurrentUsers : public CDVMachineItem {
  public:
    explicit CDVCurrentUsers(CServerConnection* connection);
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    bool Watching() const { return m_watching; }
    // Sends 4 and empties the list.
    void StopWatching();
    void Rearm() { SetRequest(3); }

  private:
    bool m_watching = false;
};

// WWW Site Reports and WWW User Reports: their hints go to the reports view that registered.
class CDVReports : public CDVMachineItem {
  public:
    using View = std::function<void(int32_t hint, const CUpdateHint& data)>;
    CDVReports(CServerConnection* connection, bool perUser);
    void OnMessage(const CDVMessage& message) override;
    void SetView(View view) { m_view = std::move(view); }
    bool SendReport(const CDVObject& report, int32_t code) { return SendObject(report, code); }
    // The report classes of this kind, in the order they are tried.
    const std::vector<std::string>& ReportClasses() const { return m_classes; }

  private:
    void Tell(int32_t hint, const CDVObject* record, const CDVMessage* message);
    std::vector<std::string> m_classes;
    View m_view;
};

class CDVMonitor : public CDVMachineItem {
  public:
    explicit CDVMonitor(CServerConnection* connection);
};

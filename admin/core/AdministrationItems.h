// Prefetch, Storage, Scheduler and the Administration branch (Login, Dialer, IP Ranges).
#pragma once

#include "admin/core/DVMachineItem.h"

class CDVPrefetch : public CDVMachineItem {
  public:
    explicit CDVPrefetch(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    // The exclude filters: the engine answers with the added and deleted notices.
    bool AddFilter(const std::string& pattern) const;
    bool DeleteFilter(const CDVObject& filter) const;
};

class CDVStorage : public CDVMachineItem {
  public:
    explicit CDVStorage(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    // The always-check patterns: the engine answers with the added and deleted notices.
    bool AddAlwaysCheck(const std::string& pattern) const;
    bool DeleteAlwaysCheck(const CDVObject& filter) const;
    bool ClearDiskCache() const;
};

class CDVScheduler : public CDVMachineItem {
  public:
    explicit CDVScheduler(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }
    // Add (10), change (11), delete (12) or run (13) a task; the rows follow the engine's notices.
    bool SendTask(const CDVObject& task, int32_t code) const { return SendObject(task, code); }

  protected:
    // A web task named after the shortcut, fetching its address.
    std::unique_ptr<CDVObject> NewDroppedRecord(const std::string& title,
                                                const std::string& url) const override;
    int32_t DroppedRecordCode() const override;
};

class CDVLogin : public CDVMachineItem {
  public:
    explicit CDVLogin(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
};

class CDVDialer : public CDVMachineItem {
  public:
    explicit CDVDialer(CServerConnection* connection);
    ~CDVDialer() override;
    // The first refresh lists the dial-up entries too.
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    bool SetEntry(const CDVObject& entry) const;
    // The dial-on-demand entry in use (24); null until the engine named one.
    const CDVObject* EntryInUse() const { return m_entryInUse.get(); }

  private:
    std::unique_ptr<CDVObject> m_entryInUse;
};

class CDVIPRanges : public CDVMachineItem {
  public:
    explicit CDVIPRanges(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    // The engine answers with the added and deleted notices.
    bool AddMask(const std::string& lower, const std::string& upper) const;
    bool DeleteMask(const CDVObject& mask) const;
};

class CDVAdministration : public CDVMachineItem {
  public:
    explicit CDVAdministration(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
};

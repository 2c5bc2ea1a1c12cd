// Filtering, the four site lists, site filters and the ad database.
#pragma once

#include "admin/core/DVMachineItem.h"

// Banned, approved, don't-cache and don't-prefetch sites: all get the site codes 26, 27 and 28 and
// keep only the sites of their own kind.
class CDVSiteList : public CDVMachineItem {
  public:
    enum class Kind { kBanned, kApproved, kDontCache, kDontPrefetch };
    CDVSiteList(CServerConnection* connection, Kind kind);
    Kind GetKind() const { return m_kind; }
    // Code 24 is sent once for all four lists.
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }
    // 25 add, 26 change, 27 delete.
    bool SendSite(const CDVObject& site, int32_t code) { return SendObject(site, code); }

  protected:
    bool Keeps(const CDVObject& record) const override;
    bool HintBeforeUpdate() const override { return m_kind == Kind::kApproved; }

  private:
    Kind m_kind;
};

class CDVSiteFilters : public CDVMachineItem {
  public:
    explicit CDVSiteFilters(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }
};

class CDVAdSites : public CDVMachineItem {
  public:
    explicit CDVAdSites(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }
};

class CDVAdDatabase : public CDVMachineItem {
  public:
    explicit CDVAdDatabase(CServerConnection* connection);
    // Also fills its Ad Sites child.
    void Refresh() override;
    void OnMessage(const CDVMessage& message) override;
    CDVAdSites* AdSites() const { return m_adSites; }

  private:
    CDVAdSites* m_adSites;
};

class CDVFiltering : public CDVMachineItem {
  public:
    explicit CDVFiltering(CServerConnection* connection);
};

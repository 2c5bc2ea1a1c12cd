// Filtering, the four site lists, site filters and the ad database.
#pragma once

#include "admin/core/DVMachineItem.h"
#include "shared/records/ConfigCodes.h"

class CFilterSite;
class CSite;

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
    // The record a dropped shortcut becomes before its dialog runs: the title as name, the URL as
    // address, this list's kind.
    std::unique_ptr<CSite> NewDroppedSite(const std::string& title, const std::string& url) const;

  protected:
    std::unique_ptr<CDVObject> NewDroppedRecord(const std::string& title,
                                                const std::string& url) const override;
    int32_t DroppedRecordCode() const override { return CFG_ADD_SITE; }
    bool Keeps(const CDVObject& record) const override;
    bool HintBeforeUpdate() const override { return m_kind == Kind::kApproved; }

  private:
    Kind m_kind;
};

class CDVSiteFilters : public CDVMachineItem {
  public:
    explicit CDVSiteFilters(CServerConnection* connection);
    // A dropped shortcut: the URL as site, the title as description (sent with 56 after its dialog).
    static std::unique_ptr<CFilterSite> NewDroppedSite(const std::string& title, const std::string& url);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }

  protected:
    std::unique_ptr<CDVObject> NewDroppedRecord(const std::string& title,
                                                const std::string& url) const override;
    int32_t DroppedRecordCode() const override { return CFG_ADD_FILTER_SITE; }
};

class CDVAdSites : public CDVMachineItem {
  public:
    explicit CDVAdSites(CServerConnection* connection);
    void OnMessage(const CDVMessage& message) override;
    void FillContextMenu(std::vector<CPopupMenuItem>& menu) const override;
    bool CanCreateNew() const override { return true; }
    bool CanAcceptDrop() const override { return true; }

  protected:
    // The URL as site, the title as description.
    std::unique_ptr<CDVObject> NewDroppedRecord(const std::string& title,
                                                const std::string& url) const override;
    int32_t DroppedRecordCode() const override { return CFG_ADD_AD_SITE; }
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

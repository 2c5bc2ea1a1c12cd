// The site lists: ad sites, filter sites and the four lists of CSite records. Each edits a copy of
// one record in its kind's dialog, which sends it; New runs the dialog on an empty record of the
// list's kind; Delete asks the engine to delete each selected record. The rows follow the engine's
// notices.
#pragma once

#include "admin/core/FilteringItems.h"
#include "admin/widgets/ItemListView.h"

class CSiteListView : public CItemListView {
  public:
    CSiteListView(const ViewContext& context, std::unique_ptr<CListRules> rules, int32_t iconId,
                  int32_t deleteCode, bool refreshesUsers);
    ~CSiteListView() override;

    bool TakesCommand(int32_t command) const override;

  protected:
    // A record of the list's kind with nothing filled in.
    virtual std::unique_ptr<CDVObject> NewRecord() const = 0;
    // The kind's dialog on the record; it sends the record on OK.
    virtual void RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) = 0;
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;
    void AddRecord() override;
    void DeleteSelected() override;

  private:
    int32_t m_deleteCode;
};

class CAdSitesListView : public CSiteListView {
  public:
    explicit CAdSitesListView(const ViewContext& context);

  protected:
    std::unique_ptr<CDVObject> NewRecord() const override;
    void RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) override;
};

class CFilterSitesListView : public CSiteListView {
  public:
    explicit CFilterSitesListView(const ViewContext& context);

  protected:
    std::unique_ptr<CDVObject> NewRecord() const override;
    void RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) override;
};

// One class for the four lists of CSite records; the kind decides the row image and the hints.
class CBannedSitesListView : public CSiteListView {
  public:
    explicit CBannedSitesListView(const ViewContext& context)
        : CBannedSitesListView(context, CDVSiteList::Kind::kBanned) {}

  protected:
    CBannedSitesListView(const ViewContext& context, CDVSiteList::Kind kind);
    std::unique_ptr<CDVObject> NewRecord() const override;
    void RunDialog(CServerConnection& connection, const CDVObject& record, bool isNew) override;
};

class CApprovedSitesListView : public CBannedSitesListView {
  public:
    explicit CApprovedSitesListView(const ViewContext& context)
        : CBannedSitesListView(context, CDVSiteList::Kind::kApproved) {}
};

class CDontCacheSitesListView : public CBannedSitesListView {
  public:
    explicit CDontCacheSitesListView(const ViewContext& context)
        : CBannedSitesListView(context, CDVSiteList::Kind::kDontCache) {}
};

class CDontPrefetchSitesListView : public CBannedSitesListView {
  public:
    explicit CDontPrefetchSitesListView(const ViewContext& context)
        : CBannedSitesListView(context, CDVSiteList::Kind::kDontPrefetch) {}
};

// The list that shows a site-list item: its kind picks the class.
CDVTrevalloView* MakeSiteListView(const ViewContext& context);

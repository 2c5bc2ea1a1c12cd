// The Monitor's two live lists: Activity, the requests the engine is serving now, and Current
// Users, the client computers seen lately. Opening one starts the engine's notices, closing it
// stops them.
#pragma once

#include "admin/widgets/ItemListView.h"

class CDVActivity;
class CDVCurrentUsers;

class CRequestsListView : public CItemListView {
  public:
    static constexpr int32_t kCopyUrl = 1033;
    static constexpr int32_t kCancelAllPrefetch = 1034;
    static constexpr int32_t kCancelAllScheduled = 1035;

    explicit CRequestsListView(const ViewContext& context);
    ~CRequestsListView() override;

    bool TakesCommand(int32_t command) const override;
    void OnCommand(int32_t command) override;

  protected:
    void RowsChanged() override;
    // A header copies its values as they are, without the archive.
    void TakeChange(CDVObject& kept, const CDVObject& changed) override;
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;

  private:
    CDVActivity* Activity() const;
};

class CActiveClientsListView : public CItemListView {
  public:
    explicit CActiveClientsListView(const ViewContext& context);
    ~CActiveClientsListView() override;

  private:
    CDVCurrentUsers* Users() const;
};

// The Proxies list: the engine's services, one row each. New services of a chosen class, Edit in the
// settings dialog until the name is unique, Delete, and Start and Stop by the enabled flag; every
// change goes to the engine under the class's own code and the rows follow its notices.
#pragma once

#include "admin/widgets/CommandIds.h"
#include "admin/widgets/ItemListView.h"

class CDVServers;
class CProxy;

class CProxiesListView : public CItemListView {
  public:
    static constexpr int32_t kStart = cmd::kStartProxies;
    static constexpr int32_t kStop = cmd::kStopProxies;

    explicit CProxiesListView(const ViewContext& context);
    ~CProxiesListView() override;

    bool TakesCommand(int32_t command) const override;
    void OnCommand(int32_t command) override;

  protected:
    void FillContextMenu(CPopupMenuBuilder& menu, bool onRow) override;
    void OpenSelected() override;
    void AddRecord() override;
    void DeleteSelected() override;

  private:
    CDVServers* Servers() const;
    // The selected services in row order.
    std::vector<const CProxy*> SelectedProxies() const;
    void AddNew(int32_t command);
    // Sends a change for each selected service that runs (stop) or does not (start).
    void SetRunning(bool run);
};

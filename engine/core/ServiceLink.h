// The link context of the services: the Internet link's state as the services see it. Without a
// link (before the engine starts or after it stops) the Internet counts as reachable.
#pragma once

#include <memory>

#include "engine/services/Link.h"

class CLinkState;

class CServiceLink : public ILink {
  public:
    explicit CServiceLink(const std::unique_ptr<CLinkState>& link) : m_link(link) {}

    // Online when the dialled or satellite link or a default route is up.
    bool IsConnected() const override;
    bool IsConnected(std::string& internetAddress) const override;
    LinkAnswer RequestConnection(std::function<void(bool up)> done) override;
    void TouchDialer() override;

  private:
    const std::unique_ptr<CLinkState>& m_link;
};

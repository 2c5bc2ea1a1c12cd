// Whether an object is still there after a call that may have deleted it: the object holds a
// CLifetime, the caller takes a Watch before the call and looks at it after.
#pragma once

#include <memory>

class CLifetime {
  public:
    CLifetime() = default;
    ~CLifetime() { End(); }
    CLifetime(const CLifetime&) = delete;
    CLifetime& operator=(const CLifetime&) = delete;

    // True while the object is there.
    std::shared_ptr<const bool> Watch() const { return m_alive; }
    // The object is going: what is called from here on sees it gone.
    void End() { *m_alive = false; }

  private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

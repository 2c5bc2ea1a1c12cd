// Calls queued while a lock is held and made when this object goes out of scope: declared before
// the lock, it runs them once the lock has been released, in the order they were queued.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class CDeferredCalls {
  public:
    CDeferredCalls() = default;
    ~CDeferredCalls() {
        for (auto& call : m_calls)
            call();
    }
    CDeferredCalls(const CDeferredCalls&) = delete;
    CDeferredCalls& operator=(const CDeferredCalls&) = delete;

    void Add(std::function<void()> call) { m_calls.push_back(std::move(call)); }

  private:
    std::vector<std::function<void()>> m_calls;
};

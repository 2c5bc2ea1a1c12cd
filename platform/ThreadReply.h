// A one-shot answer that any thread may give and the thread that asked handles in its own loop:
// a small window made on the asking thread. Giving the answer after the asker's thread ended does
// nothing.
#pragma once

#include <functional>
#include <memory>

#include "platform/Types.h"

class CThreadReply {
  public:
    // Made on the asking thread, which then runs `handler` with the answer once. Null when that
    // thread cannot take messages.
    static std::shared_ptr<CThreadReply> Make(std::function<void(int)> handler);

    // Any thread; only the first answer counts.
    void Answer(int value);

  private:
    explicit CThreadReply(HWND window) : m_window(window) {}
    HWND m_window;
};

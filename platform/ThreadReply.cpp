/*
 * Carries a number from any thread back to the asking one: Make puts a message window on the
 * asker's thread, Answer posts to its handle, and the window runs the handler from the asker's
 * loop.
 */
#include "platform/ThreadReply.h"

#include <atomic>

#include "platform/Window.h"

namespace {

constexpr UINT WM_REPLY = WM_USER + 0x1f0;

class CReplyWindow final : public CWnd {
  public:
    explicit CReplyWindow(std::function<void(int)> handler) : m_handler(std::move(handler)) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_REPLY || m_done) return CWnd::WindowProc(message, wParam, lParam);
        m_done = true;
        // Taken onto the stack first, since the window is destroyed and handed over for deletion
        // before the handler runs.
        std::function<void(int)> handler = std::move(m_handler);
        DestroyWindow();
        DeleteAfterHandler(this);
        handler(static_cast<int>(wParam));
        return 0;
    }

  private:
    std::function<void(int)> m_handler;
    bool m_done = false;
};

}  // namespace

std::shared_ptr<CThreadReply> CThreadReply::Make(std::function<void(int)> handler) {
    auto* window = new CReplyWindow(std::move(handler));
    if (!window->CreateMessageWindow("Reply")) {
        delete window;
        return nullptr;
    }
    return std::shared_ptr<CThreadReply>(new CThreadReply(window->GetSafeHwnd()));
}

void CThreadReply::Answer(int value) {
    ::PostMessage(m_window, WM_REPLY, static_cast<WPARAM>(value), 0);
}

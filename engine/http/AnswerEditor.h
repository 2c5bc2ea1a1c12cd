// A changer of answer bodies (the page scanner): unlike a consumer, what it gives back is what the
// browser gets. It may hold the answer's header with the text for a while, and may block the page.
#pragma once

#include <string>
#include <string_view>

class IAnswerEditor {
  public:
    virtual ~IAnswerEditor() = default;
    // The body's next piece; what may go to the browser now is appended to `out`.
    virtual void Edit(std::string_view piece, std::string& out) = 0;
    // The answer is complete: what is still held.
    virtual void Finish(std::string& out) = 0;
    // The answer's header may go (until then it waits with the text).
    virtual bool HeaderMayGo() const = 0;
    // The page must not reach the browser: the answer ends here.
    virtual bool IsBlocked() const = 0;
    // The body cannot be read (a coding it cannot undo, or bad coded data): the answer ends here,
    // with the bad-gateway page while its header has not gone.
    virtual bool IsUnreadable() const { return false; }
    // The body keeps the length its header says; otherwise it ends with the close.
    virtual bool KeepsLength() const { return true; }
};

// A reader of answer bodies (the cache's store, a content scanner, a link collector): it sees each
// piece of the body in order before the browser does, and the answer's end.
#pragma once

#include <string_view>

class IAnswerConsumer {
  public:
    virtual ~IAnswerConsumer() = default;
    // The body's next piece; false when it wants no more of this answer.
    virtual bool OnPiece(std::string_view piece) = 0;
    // The request ended; `whole`: its answer came to its end.
    virtual void OnEnd(bool whole) = 0;
    // It cannot take more for now: the origin pauses until it can.
    virtual bool IsFull() { return false; }
    // Others wait for this body: it is read to its end even when the browser has left.
    virtual bool ReadsForOthers() { return false; }
};

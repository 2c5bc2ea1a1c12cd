// Whether a message header reads the same way to every reader along its path. The proxy reads
// headers leniently (any line end, the first of several lines), while origins and browsers each
// have their own leniencies; a header that one of them could read differently (where it ends,
// which length its body has, which line a field is on) is refused instead of passed on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace http {

enum class HeaderFault {
    none,
    controlCharacter,    // NUL or another control byte (a tab in a request line)
    bareCarriageReturn,  // a CR that does not end its line
    emptyLineInside,     // an empty line before the header's end: some readers end it there
    foldedLine,          // a line beginning with a blank (obsolete folding)
    badFieldName,        // see CheckHeader
    badContentLength,    // not decimal digits (a sign, letters, empty) or too large
    conflictingLengths,  // Content-Length values that differ
};

enum class MessageKind { request, answer };

struct HeaderCheck {
    HeaderFault fault = HeaderFault::none;
    // The body's length from Content-Length (one value, or the same value repeated); -1 without.
    int64_t contentLength = -1;
    bool IsSound() const { return fault == HeaderFault::none; }
};

// `header` runs through its ending empty line. A request's field names must be tokens followed
// directly by the colon; an answer's lines may lack a colon (readers skip them), but none may have a
// blank before it.
HeaderCheck CheckHeader(std::string_view header, MessageKind kind);

// Every line end of `header` as CR LF: a lone LF ends a line for some readers and not for others.
void UseCrLfLineEnds(std::string& header);

}  // namespace http

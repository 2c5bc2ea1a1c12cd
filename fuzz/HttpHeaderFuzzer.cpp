// Parses arbitrary bytes as an HTTP header. Whatever the bytes, parsing ends; what was parsed stores
// into an image that loads back to the same image; the text helpers stay inside the text; a header
// the check passes reads the same once its line ends are made CR LF.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/records/HttpHeader.h"
#include "shared/records/HttpHeaderCheck.h"

namespace {

std::string Image(CHttpHeader& header) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    header.Serialize(ar);
    ar.Close();
    return file.Detach();
}

// A sound header ends where it ended before with the same length once its line ends are CR LF, and
// the proxy's own reading finds that length too when it fits.
void CheckHeaderOf(std::string_view text) {
    int32_t end = http::FindHeaderEnd(text);
    if (end < 0) return;
    std::string header(text.substr(0, static_cast<size_t>(end)));
    for (http::MessageKind kind : {http::MessageKind::request, http::MessageKind::answer}) {
        http::HeaderCheck check = http::CheckHeader(header, kind);
        if (!check.IsSound()) continue;
        std::string crlf = header;
        http::UseCrLfLineEnds(crlf);
        http::HeaderCheck again = http::CheckHeader(crlf, kind);
        if (!again.IsSound() || again.contentLength != check.contentLength) __builtin_trap();
        if (http::FindHeaderEnd(crlf) != static_cast<int32_t>(crlf.size())) __builtin_trap();
        // The proxy's reader also looks at the start line, on which no sound header has a field.
        int64_t length = http::GetContentLength(header);
        bool startLineNamed = http::FindNoCase(header.substr(0, 15), "Content-Length:") == 0;
        if (!startLineNamed && length >= 0 && length != check.contentLength) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CHttpHeader header(text);
    if (header.m_headerLength > static_cast<int32_t>(size)) __builtin_trap();
    header.BuildURL(true);

    std::string image = Image(header);
    CHttpHeader back;
    {
        CMemFile file(image);
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
    }
    if (Image(back) != image) __builtin_trap();

    std::string copy = text;
    for (std::string_view name : http::kPrivateLines)
        http::RemoveHeaderLine(name, copy);
    if (http::RemoveHeaderLine("Range:", copy) && copy.size() >= size) __builtin_trap();
    CTime time;
    http::ParseHttpDate(text, &time);
    CheckHeaderOf(text);

    // The image loader meets the same bytes too.
    try {
        CMemFile file(text);
        CArchive ar(&file, CArchive::load);
        CHttpHeader loaded;
        loaded.Serialize(ar);
    } catch (const CException&) {
    }
    return 0;
}

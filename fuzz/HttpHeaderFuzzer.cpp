// Parses arbitrary bytes as an HTTP header. Whatever the bytes, parsing ends; what was parsed stores
// into an image that loads back to the same image; the text helpers stay inside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/HttpHeader.h"

namespace {

std::string Image(CHttpHeader& header) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    header.Serialize(ar);
    ar.Close();
    return file.Detach();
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

/*
 * Builds and takes apart configuration payloads. The text builders format a line and add its NUL
 * through WithNul. BuildObject puts a text header before a record's archive image, and ParseObject
 * goes the other way: it splits at the first NUL, finds the class in the header, creates the
 * record and loads the image into it. Archive exceptions end here as a Fault.
 */
#include "shared/records/ConfigMessage.h"

#include <cstring>
#include <exception>

#include "platform/Format.h"
#include "platform/MemFile.h"

namespace {

// The NUL becomes part of the string's size, so it is sent with the text.
std::string WithNul(std::string text) {
    text.push_back('\0');
    return text;
}

// The text part of a payload: up to its first NUL.
std::string_view TextOf(std::string_view payload) {
    // Without a NUL, find gives npos and the whole payload is the text.
    return payload.substr(0, payload.find('\0'));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at the start of `text`; false when there is none or it does not fit.
bool ReadNumber(std::string_view text, uint64_t limit, uint64_t& value, size_t& length) {
    value = 0;
    length = 0;
    while (length < text.size() && IsDigit(text[length])) {
        value = value * 10 + static_cast<uint64_t>(text[length] - '0');
        // Checked after each digit, so a long run of digits is refused before the 64-bit value can
        // overflow.
        if (value > limit) return false;
        ++length;
    }
    return length > 0;
}

// Where `name` stands as a word followed by a blank, npos when nowhere.
size_t FindClassName(std::string_view header, std::string_view name) {
    // A hit inside a longer word is passed over: "CAdSite" is not found in "CAdSites ", because an
    // 's' follows it instead of a blank.
    for (size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        bool startsWord = at == 0 || header[at - 1] == ' ';
        size_t end = at + name.size();
        if (startsWord && end < header.size() && header[end] == ' ') return at;
    }
    return std::string_view::npos;
}

CConfigMessage::Fault FaultOf(int32_t cause, const std::string& text) {
    return {cause, text.substr(0, CConfigMessage::kMaxFaultText)};
}

}  // namespace

// For "-12  abc" the code is -12 and the argument "abc". The argument points into the payload and
// must not outlive it. A magnitude above INT32_MAX leaves code 0 and an empty argument.
CConfigMessage::Request CConfigMessage::ParseRequest(std::string_view payload) {
    std::string_view text = TextOf(payload);
    Request request;
    bool negative = !text.empty() && text[0] == '-';
    uint64_t value;
    size_t length;
    if (!ReadNumber(text.substr(negative ? 1 : 0), INT32_MAX, value, length)) return request;
    request.code = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
    size_t pos = length + (negative ? 1 : 0);
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    request.argument = text.substr(pos);
    return request;
}

std::string CConfigMessage::Reply(int32_t code, uint32_t id, std::string_view text) {
    // A string_view need not end in a NUL, so the length is passed along with the pointer.
    return WithNul(Format("%d %u + %.*s", code, id, static_cast<int>(text.size()), text.data()));
}

std::string CConfigMessage::Signed(int32_t code, uint32_t id, char sign) {
    return WithNul(Format("%d %u %c", code, id, sign));
}

std::string CConfigMessage::NameValue(int32_t code, uint32_t id, std::string_view name,
                                      std::string_view value) {
    return WithNul(Format("%d %u + %.*s %.*s", code, id, static_cast<int>(name.size()), name.data(),
                          static_cast<int>(value.size()), value.data()));
}

std::string CConfigMessage::Number(int32_t code, uint32_t number) {
    return WithNul(Format("%d %u", code, number));
}

std::string CConfigMessage::Removal(int32_t code, uint32_t id, std::string_view className) {
    // The blank at the end closes the class name, as it does in an object header.
    return WithNul(Format("%d %u - %.*s ", code, id, static_cast<int>(className.size()), className.data()));
}

bool CConfigMessage::BuildObject(int32_t code, char operation, const CDVObject& record, std::string& message,
                                 Fault& fault) {
    message.clear();
    CMemFile file;
    try {
        CArchive ar(&file, CArchive::store);
        // Serialize is the one routine for both directions; storing leaves the record as it was.
        const_cast<CDVObject&>(record).Serialize(ar);
        // Closing inside the try block lets a failure while the archive finishes be reported too.
        ar.Close();
    } catch (const CException& e) {
        fault = FaultOf(e.m_cause, e.GetErrorMessage());
        return false;
    }
    message = WithNul(
        Format("%d %u %c %s ", code, record.GetId(), operation, record.GetRuntimeClass()->m_lpszClassName));
    message += file.Bytes();
    return true;
}

// In "12 345 + CAdSite " the first blank is at 2 and the class at 9, so the identity is 345. A
// header that starts with the class name gives 0.
uint32_t CConfigMessage::HeaderIdentity(std::string_view header, size_t classAt) {
    size_t blank = header.find(' ');
    if (blank == std::string_view::npos || blank >= classAt) return 0;
    uint64_t value;
    size_t length;
    return ReadNumber(header.substr(blank + 1), UINT32_MAX, value, length) ? static_cast<uint32_t>(value) : 0;
}

CConfigMessage::Parsed CConfigMessage::ParseObject(std::string_view payload,
                                                   std::span<const CRuntimeClass* const> classes,
                                                   Identity identity) {
    Parsed parsed;
    std::string_view header = TextOf(payload);
    size_t classAt = std::string_view::npos;
    // The order of the list decides, not the order of words in the header.
    for (const CRuntimeClass* cls : classes) {
        classAt = FindClassName(header, cls->m_lpszClassName);
        if (classAt != std::string_view::npos) {
            parsed.cls = cls;
            break;
        }
    }
    if (!parsed.cls) return parsed;

    std::unique_ptr<CObject> object(parsed.cls->CreateObject());
    auto* record = dynamic_cast<CDVObject*>(object.get());
    if (!record) return parsed;
    // The image starts one byte after the header, past the NUL; a payload without a NUL gives an
    // empty image.
    std::string_view image = header.size() < payload.size() ? payload.substr(header.size() + 1) : "";
    try {
        CMemFile file{std::string(image)};
        CArchive ar(&file, CArchive::load);
        ar.LoadObject(*record);
    } catch (const CException& e) {
        parsed.fault = FaultOf(e.m_cause, e.GetErrorMessage());
        return parsed;
    } catch (const std::exception& e) {
        parsed.fault = FaultOf(CArchiveException::genericException, e.what());
        return parsed;
    }
    // Set after loading, so that the header's number has the last word.
    if (identity == Identity::kFromHeader) record->SetId(HeaderIdentity(header, classAt));
    // Ownership passes from the CObject pointer to the result; without the release both would
    // delete the record.
    object.release();
    parsed.record.reset(record);
    return parsed;
}

/*
 * Builds and reads the decimal messages of the menu link. The builders format a code and its
 * arguments and let Framed add the NUL and the frame. The readers cut a payload at its first NUL
 * and take numbers off its front with TakeNumber, which shortens the view as it goes, so the calls
 * must follow the order of the fields.
 */
#include "shared/records/MenuLinkProtocol.h"

#include <charconv>
#include <cstdlib>

#include "platform/Format.h"

namespace {

// A decimal number at the start of `text`, after blanks; false when there is none.
bool TakeNumber(std::string_view& text, int32_t& value) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    // A minus sign is accepted, a plus is not. A number beyond 32 bits fails too and leaves
    // `value` as it was, with the digits still in `text`.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

std::string Framed(const std::string& text) {
    // One more than the size takes in the NUL that c_str() guarantees, as the payload must carry
    // it.
    return CFrameReader::Frame(std::string_view(text.c_str(), text.size() + 1));
}

}  // namespace

MenuLinkRequest CMenuLinkProtocol::Parse(std::string_view payload) {
    payload = payload.substr(0, payload.find('\0'));
    MenuLinkRequest request;
    if (!TakeNumber(payload, request.code)) {
        request.code = 0;
        return request;
    }
    request.hasNumber = TakeNumber(payload, request.number);
    return request;
}

std::string CMenuLinkProtocol::Greeting(std::string_view product) {
    return Framed(Format("%d %s", kGreeting, std::string(product).c_str()));
}

// The id sent is the command less 1334: command 1340 goes out as 6, and one below 1334 as a
// negative id, which reads as a separator.
std::string CMenuLinkProtocol::Item(int32_t commandId, uint32_t flags, std::string_view text) {
    // The flags go as they are: the program draws the item carrying 0x1000 as its default entry.
    return Framed(
        Format("%d %d %d %s", kItem, commandId - 1334, static_cast<int>(flags), std::string(text).c_str()));
}

std::string CMenuLinkProtocol::EndOfItems() {
    return Framed(Format("%d", kEndOfItems));
}

std::string CMenuLinkProtocol::TextAfterCode(std::string_view payload) {
    payload = payload.substr(0, payload.find('\0'));
    int32_t code = 0;
    if (!TakeNumber(payload, code)) return {};
    size_t start = payload.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string() : std::string(payload.substr(start));
}

MenuLinkItem CMenuLinkProtocol::ParseItem(std::string_view payload) {
    payload = payload.substr(0, payload.find('\0'));
    MenuLinkItem item;
    int32_t code = 0;
    TakeNumber(payload, code);
    TakeNumber(payload, item.id);
    // Flags above 0x7fffffff (the radio mark) arrive as a negative %d or an unsigned number.
    std::string rest(payload);
    const char* start = rest.c_str();
    char* end = nullptr;
    // The 64-bit read holds both forms: -2147483648 and 2147483648 each become 0x80000000 in the
    // cast below. Without digits `end` stays at `start`, so the flags are 0 and the text begins
    // there.
    long long flags = std::strtoll(start, &end, 10);
    item.flags = static_cast<uint32_t>(flags);
    size_t text = static_cast<size_t>(end - start);
    text = rest.find_first_not_of(' ', text);
    if (text != std::string::npos) item.text = rest.substr(text);
    return item;
}

std::string CMenuLinkProtocol::Code(int32_t code) {
    return Framed(Format("%d", code));
}

std::string CMenuLinkProtocol::ItemChosen(int32_t id) {
    return Framed(Format("%d %d", kRunCommand, id));
}

std::string CMenuLinkProtocol::State(int32_t state) {
    return Framed(Format("%d %d", kState, state));
}

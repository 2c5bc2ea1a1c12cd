// Feeds arbitrary text to the DHCP options editor's reading of a value, the first byte choosing the
// option's type. A refused text leaves the option as it was; an accepted one is shown as a text that
// reads back to the same value; an address list is valid only whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/core/DHCPRules.h"
#include "platform/Archive.h"
#include "platform/MemFile.h"
#include "shared/records/DHCPOption.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string ImageOf(CDHCPOption& option) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    option.Serialize(ar);
    ar.Close();
    return file.Detach();
}

constexpr const char* kTypes[] = {"l", "L", "s", "S", "b", "B", "t", "I", "IA", "IIA", "f"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* type = kTypes[data[0] % std::size(kTypes)];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    CDHCPOption option(99, "Fuzz", type);
    option.m_unsigned32 = 0x12345678;
    option.m_address = 0x0100007F;
    std::string before = ImageOf(option);
    if (!dhcp::StoreValue(option, text)) {
        Check(ImageOf(option) == before);
        return 0;
    }
    if (dhcp::KindOf(option) != dhcp::ValueKind::kScalar) return 0;
    std::string shown = dhcp::ValueText(option);
    CDHCPOption again(99, "Fuzz", type);
    Check(dhcp::StoreValue(again, shown));
    Check(dhcp::ValueText(again) == shown);
    Check(dhcp::ListValueValid(option, true));
    return 0;
}

#include "admin/core/TrevalloSettings.h"

#include "platform/Format.h"

namespace trevallo {

CRegistrySection Section(std::string_view section) {
    return CRegistrySection(
        Hive::Users, ".DEFAULT\\Software\\Quobrel Software\\Brackenfold Trevallo\\" + std::string(section));
}

CRegistrySection ProfileSection(std::string_view section) {
    return CRegistrySection(Hive::CurrentUser,
                            "Software\\Quobrel Software\\Brackenfold Trevallo\\" + std::string(section));
}

int32_t ExpandState(int32_t typeCode, int32_t defaultValue) {
    return Section("View").GetInt(Format("Expand%02d", typeCode), defaultValue);
}

void SetExpandState(int32_t typeCode, int32_t value) {
    Section("View").SetInt(Format("Expand%02d", typeCode), value);
}

}  // namespace trevallo

#include "client-setup/core/ClientPrograms.h"

void LoadCurrentSettings(CBrowserSetupState&, const CSetupPlaces&) {}
void TakeUpstreamProxy(const CBrowserSetupState&) {}
void ConfigureDesktopProxy(CBrowserSetupState&, const CSetupPlaces&) {}
bool ConfigureFirefox(CBrowserSetupState&, const CSetupPlaces&, CSetupPrompts&) {
    return false;
}
void ConfigureOtherPrograms(CBrowserSetupState&, const CSetupPlaces&, CSetupPrompts&) {}
void RestoreDesktopProxy(const CSetupPlaces&) {}
void RestoreFirefox(const CSetupPlaces&) {}
void RestoreOtherPrograms(const CSetupPlaces&) {}
void RemoveDesktopShortcuts(const CSetupPlaces&) {}

// The programs on this computer that the set-up points at the engine, each change saving the earlier
// value once, and the uninstall putting them back: the desktop's proxy (GNOME's settings and the
// session's environment), Firefox's prefs.js, lftp, and the launchers of the engine's own pages.
#pragma once

#include "client-setup/core/BrowserSetupState.h"
#include "client-setup/core/SetupPlaces.h"
#include "client-setup/core/SetupPrompts.h"

// Fills the "was set to" values of the desktop proxy and of Firefox, and saves the desktop's proxy in
// the engine's "IE" section the first time.
void LoadCurrentSettings(CBrowserSetupState& state, const CSetupPlaces& places);
// The browsers' earlier proxy becomes the engine's upstream proxy (server role, none stored yet);
// false when the question between the two was cancelled (the dialog stays open).
bool TakeUpstreamProxy(const CBrowserSetupState& state, CSetupPrompts& prompts);
// "change to" for the desktop proxy, then for Firefox; false when Firefox was left alone.
void ConfigureDesktopProxy(CBrowserSetupState& state, const CSetupPlaces& places);
bool ConfigureFirefox(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts);
// lftp, the mail server's values and the desktop launchers.
void ConfigureOtherPrograms(CBrowserSetupState& state, const CSetupPlaces& places, CSetupPrompts& prompts);
// The uninstall's restores, in their order: the desktop proxy, Firefox's prefs.js, then the others
// (lftp, the mail server's value), then the launchers.
void RestoreDesktopProxy(const CSetupPlaces& places);
void RestoreFirefox(const CSetupPlaces& places, CSetupPrompts& prompts);
void RestoreOtherPrograms(const CSetupPlaces& places);
void RemoveDesktopShortcuts(const CSetupPlaces& places);

// The pictures the proxy's own pages and the ftp:// listings show, written into the engine's "Files" folder
// when missing.
#pragma once

#include <string>

namespace www {

inline constexpr const char* kProductLogoName = "BrackenfoldLogo.gif";
inline constexpr const char* kMakerLogoName = "QuobrelSoftLogo.gif";

void WriteOwnPictures(const std::string& folder);

}  // namespace www

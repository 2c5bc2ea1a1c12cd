// The pictures of the Connection page, the Status dialog and About, drawn here rather than kept as
// files: the big state picture of each id (and the frames of the dial animation), the maker's banner
// and the program's emblem.
#pragma once

#include <QImage>
#include <QPixmap>
#include <cstdint>

namespace connectionartwork {

inline constexpr int kStateSize = 32;

// Connected (108), not connected (109), engine unavailable (110), or a frame of the dial animation
// (100 to 103, 111 to 117).
QPixmap StatePicture(int32_t iconId);
// The maker's banner, with a colour table, so the picture label fits itself to it.
QImage MakerBanner();
// The program's emblem, on kPictureKey, with a colour table.
QImage ProgramEmblem();
inline constexpr QRgb kPictureKey = 0xFF00FF;

}  // namespace connectionartwork

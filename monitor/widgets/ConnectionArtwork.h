// The pictures of the Connection page and the Status dialog, drawn here rather than kept as files:
// the big state picture of each id (and the frames of the dial animation) and the maker's banner.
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

}  // namespace connectionartwork

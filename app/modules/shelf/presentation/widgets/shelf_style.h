#pragma once

#include <QColor>

namespace lumaret::shelf_style {

// The colours the home, shelf and detail screens share.
inline const QColor kBrandBlue{0x15, 0x65, 0xC0};
inline const QColor kLinkBlue{0x1E, 0x88, 0xE5};
inline const QColor kHotOrange{0xFF, 0x6D, 0x00};
inline const QColor kLightGrey{0xEE, 0xEE, 0xEE};
inline const QColor kGrey{0x9E, 0x9E, 0x9E};
inline const QColor kDarkGrey{0x42, 0x42, 0x42};

} // namespace lumaret::shelf_style

#pragma once

#include <QtGlobal>

namespace lumaret {

// The most pixels (width × height, as the image's header declares them) that the app decodes,
// per use: the one place these budgets live. A decoder's working memory follows the declared
// size, not the size it is asked to scale to (a progressive JPEG keeps every coefficient of the
// whole frame, about 3 to 6 bytes a pixel), so an image over its budget is refused from its header
// and shows as broken. Each is far above the largest real image of its use. Within these, the bytes
// and the work of each decode have budgets of their own (BoundedImageDecoder), the same for all.
struct ImageBudgets {
    static constexpr qint64 kMegapixel = 1024 * 1024;
    // A book page: a scan of an A3 page at 300 dpi is about 17 megapixels.
    static constexpr qint64 kPage = 36 * kMegapixel;
    // A page decoded as a thumbnail (strip, side menu, sample strip): several decode at once.
    static constexpr qint64 kThumbnail = 24 * kMegapixel;
    // A book cover or a banner.
    static constexpr qint64 kCover = 16 * kMegapixel;
};

} // namespace lumaret

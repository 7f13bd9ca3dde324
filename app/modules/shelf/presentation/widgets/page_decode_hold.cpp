/*
 * Ends the decode hold for all pages or one page; a signal fires only when the state really
 * changes, so repeats emit nothing.
 */
#include "modules/shelf/presentation/widgets/page_decode_hold.h"

namespace lumaret {

void PageDecodeHold::release() {
    if (!_held)
        return;
    _held = false;
    _releasedPages.clear();
    emit released();
}

void PageDecodeHold::releasePage(int page) {
    if (!_held || _releasedPages.contains(page))
        return;
    _releasedPages.insert(page);
    emit pageReleased(page);
}

} // namespace lumaret

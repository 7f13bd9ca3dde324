#include "modules/shelf/presentation/widgets/page_decode_hold.h"

namespace lumaret {

void PageDecodeHold::release() {
    if (!_held)
        return;
    _held = false;
    emit released();
}

} // namespace lumaret

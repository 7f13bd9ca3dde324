#pragma once

#include "modules/shelf/data/models/media_section.h"

namespace lumaret {

// One entry of a page's autoplay sequence: the area to play and the page it belongs to.
struct AutoplayTask {
    int page = 0;
    MediaSection section;

    bool operator==(const AutoplayTask&) const = default;
};

} // namespace lumaret

#pragma once

#include "modules/shelf/presentation/controllers/book_media_controller.h"

#include "platform/registry/seam.h"

namespace lumaret {

// Where the reading page gets its media controller's players and files: the product's (the
// plug-in players, the registered download queue) unless a test puts its own in place.
class ReaderMediaSetup : public Seam<ReaderMediaSetup> {
public:
    virtual ~ReaderMediaSetup() = default;
    virtual BookMediaController::Dependencies dependencies() { return {}; }

private:
    friend class Seam<ReaderMediaSetup>;
    static ReaderMediaSetup& processDefault();
};

} // namespace lumaret

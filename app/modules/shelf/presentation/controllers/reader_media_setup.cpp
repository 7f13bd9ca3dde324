/*
 * Holds the process-wide default setup, created on first use.
 */
#include "modules/shelf/presentation/controllers/reader_media_setup.h"

namespace lumaret {

ReaderMediaSetup& ReaderMediaSetup::processDefault() {
    static ReaderMediaSetup setup;
    return setup;
}

} // namespace lumaret

#include "app_messenger.h"

namespace lumaret {

// The process-wide messenger holder, made on first use with no messenger.
AppMessenger& AppMessenger::processDefault() {
    static AppMessenger engineSide;
    return engineSide;
}

} // namespace lumaret

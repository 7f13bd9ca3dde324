#include "app_messenger.h"

#include <atomic>

namespace lumaret {

namespace {
std::atomic<LumaretMessengerRef> appMessenger{nullptr};
}

void AppMessenger::set(LumaretMessengerRef messenger) {
    appMessenger = messenger;
}
LumaretMessengerRef AppMessenger::get() {
    return appMessenger;
}

} // namespace lumaret

#pragma once

namespace lumaret {

// Base of everything the registry manages with a lifecycle. The registry calls onInit right after
// the instance is registered (or lazily created) and onClose right before it deletes it.
class Controller {
public:
    virtual ~Controller() = default;
    virtual void onInit() {}
    virtual void onClose() {}
};

} // namespace lumaret

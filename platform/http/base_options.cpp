/*
 * Accepts only 200 through 299, so 304 fails.
 */
#include "platform/http/base_options.h"

namespace lumaret {

bool defaultValidateStatus(int status) {
    return status >= 200 && status < 300;
}

} // namespace lumaret

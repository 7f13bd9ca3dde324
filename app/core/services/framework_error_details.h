#pragma once

#include <QString>

namespace lumaret {

// What the toolkit reports about an error in a screen element: the error's text, where it
// happened and the stack trace, when one is known.
struct FrameworkErrorDetails {
    QString exception;
    QString context;
    QString stackTrace;
};

} // namespace lumaret

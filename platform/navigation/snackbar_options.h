#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <chrono>

namespace lumaret {

enum class SnackPosition { Top, Bottom };

// One snack bar: a short message over the page that hides itself after its duration.
struct SnackbarOptions {
    QString title;
    QString message;
    SnackPosition position = SnackPosition::Bottom;
    QColor background = QColor(0x32, 0x32, 0x32);
    QColor foreground = Qt::white;
    std::chrono::milliseconds duration{3000};
    QIcon icon; // shown left of the texts when set
};

} // namespace lumaret

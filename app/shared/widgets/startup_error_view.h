#pragma once

#include <QWidget>

namespace lumaret {

// Replaces the splash when a start-up step fails, so the user sees why instead of a spinner
// that never ends. The process stays alive.
class StartupErrorView : public QWidget {
    Q_OBJECT
public:
    explicit StartupErrorView(const QString& reason, QWidget* parent = nullptr);
    QString reason() const { return _reason; }

private:
    QString _reason;
};

} // namespace lumaret

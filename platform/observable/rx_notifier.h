#pragma once

#include <QObject>

namespace lumaret {

// The signal behind Rx<T>: one per observable value.
class RxNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

} // namespace lumaret

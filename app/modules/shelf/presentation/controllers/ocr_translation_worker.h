#pragma once

#include <QVariant>

namespace lumaret {

// A placeholder the reader makes and its page disposes; it does no work, and nothing fills its
// three slots.
class OCRTranslationWorker {
public:
    void dispose() {
        _recognizer.clear();
        _translator.clear();
        _session.clear();
    }
    bool isEmpty() const { return _recognizer.isNull() && _translator.isNull() && _session.isNull(); }

private:
    QVariant _recognizer;
    QVariant _translator;
    QVariant _session;
};

} // namespace lumaret

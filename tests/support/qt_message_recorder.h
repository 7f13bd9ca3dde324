#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <string>

namespace lumaret::test {

// Records, while it lives, the warnings Qt and our code print (a reply given a second error,
// a critical of a plug-in…), apart from the transfer lines of the HTTP layer's own category,
// which it keeps on their own. One recorder at a time: Qt has one message handler per process.
class QtMessageRecorder {
public:
    QtMessageRecorder() : _previous(qInstallMessageHandler(&QtMessageRecorder::record)) { _current = this; }
    ~QtMessageRecorder() {
        qInstallMessageHandler(_previous);
        _current = nullptr;
    }
    QtMessageRecorder(const QtMessageRecorder&) = delete;
    QtMessageRecorder& operator=(const QtMessageRecorder&) = delete;

    // Prefixed to every warning recorded from now on, to tell the cases of a table apart.
    void setCase(const QString& name) { _case = name; }

    // Read once the transfers have ended: network threads may still print until then.
    QStringList warnings() const {
        const std::scoped_lock lock(_mutex);
        return _warnings;
    }
    QStringList httpLines() const {
        const std::scoped_lock lock(_mutex);
        return _httpLines;
    }
    std::string warningText() const { return warnings().join(QStringLiteral("\n")).toStdString(); }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        QtMessageRecorder* self = _current;
        if (!self)
            return;
        const std::scoped_lock lock(self->_mutex);
        if (context.category && QByteArray(context.category) == "lumaret.http")
            self->_httpLines.append(message);
        else if (type != QtDebugMsg && type != QtInfoMsg)
            self->_warnings.append(self->_case.isEmpty() ? message
                                                         : self->_case + QStringLiteral(": ") + message);
    }

    static inline QtMessageRecorder* _current = nullptr;
    mutable std::mutex _mutex;
    QtMessageHandler _previous;
    QString _case;
    QStringList _warnings;
    QStringList _httpLines;
};

} // namespace lumaret::test

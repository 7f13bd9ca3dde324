// A Qt generic plug-in that only the start-up benchmark loads (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=lumaretfirstframe in the environment of the program it starts): it notes
// the moment the first frame that paints inside a widget of the class named in LUMARET_PROBE_WIDGET
// has been drawn in a visible window, and writes that CLOCK_MONOTONIC time in nanoseconds to the file
// named in LUMARET_PROBE_OUT. The programs themselves know nothing of it, so the product carries
// no benchmark hook and the bare comparison window is measured the same way.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QMetaObject>
#include <QWidget>

#include <time.h>

namespace {

class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(QByteArray widgetClass, QString out)
        : _widgetClass(std::move(widgetClass)), _out(std::move(out)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isVisible() &&
            insideWatchedClass(static_cast<QWidget*>(watched))) {
            _seen = true;
            // The whole frame (every widget's paint and the flush to the window) is one event;
            // the queued call runs once it is done.
            QMetaObject::invokeMethod(
                this, [this] { record(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // A page that paints nothing itself gets no paint event; the widgets on it do.
    bool insideWatchedClass(const QWidget* widget) const {
        for (; widget; widget = widget->parentWidget()) {
            if (_widgetClass == widget->metaObject()->className())
                return true;
        }
        return false;
    }

    void record() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const qint64 ns = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
        QFile file(_out);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(ns) + '\n');
    }

    QByteArray _widgetClass;
    QString _out;
    bool _seen = false;
};

} // namespace

class FirstFrameProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_frame_probe.json")
public:
    QObject* create(const QString&, const QString&) override {
        const QByteArray widgetClass = qgetenv("LUMARET_PROBE_WIDGET");
        const QString out = qEnvironmentVariable("LUMARET_PROBE_OUT");
        QCoreApplication* app = QCoreApplication::instance();
        if (widgetClass.isEmpty() || out.isEmpty() || !app)
            return nullptr;
        auto* probe = new FirstFrameProbe(widgetClass, out);
        app->installEventFilter(probe);
        return probe;
    }
};

#include "first_frame_probe.moc"

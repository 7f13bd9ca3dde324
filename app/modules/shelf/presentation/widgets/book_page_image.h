#pragma once

#include "modules/shelf/presentation/widgets/page_decode_hold.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lumaret {

// The image of one book page, stretched to fill the page's box: the book cache's copy when it has
// a good one (decoded at 1600 px wide, 800 on a low-end device), else the page-image server's
// (decoded at 3200, 1600 on a low-end device, through the image loader's own disk cache; the book
// folder is never written here). A faint ring shows while it loads, a grey broken-image mark when
// it fails. Decoding runs off the UI thread, starts as soon as the widget is made, and is refused
// from the image's header when it declares more pixels than the page's (or thumbnail's) budget.
// A thumbnail decodes at its own small width: it is never shown larger than that.
class BookPageImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCacheDecodeWidth = 1600;
    static constexpr int kLowEndCacheDecodeWidth = 800;
    static constexpr int kServerDecodeWidth = 3200;
    static constexpr int kLowEndServerDecodeWidth = 1600;
    // A thumbnail's picture is 76 px wide in the strip; twice that for dense screens. The decoder
    // then reads a quarter of a page's DCT instead of half of it.
    static constexpr int kThumbnailDecodeWidth = 160;

    enum class Role { Page, Thumbnail };
    // Where the cache search looks: the cache's base path (empty: show the server image) and the
    // book's folder name.
    // While `hold` is held, nothing starts (not even the cache search) until it is released.
    struct Source {
        QString basePath;
        QString bookId;
        bool lowEnd = false;
        Role role = Role::Page;
        QPointer<PageDecodeHold> hold;
    };
    enum class State { Loading, Ready, Failed };
    enum class Origin { None, Cache, Server };

    // Searches the cache at once (a broken JPEG copy is deleted) and starts decoding.
    BookPageImage(int pageIndex, QString url, Source source, QWidget* parent = nullptr);
    // Starts decoding the cache's copy of a page before its widget exists (nothing when there is no
    // usable copy): the widget made later takes the decoded image, or joins the decode still running.
    static void startCachedDecode(int pageIndex, const QString& url, const Source& source);

    int pageIndex() const { return _pageIndex; }
    State state() const { return _state; }
    Origin origin() const { return _origin; }
    QImage image() const { return _image; }
    QString errorText() const { return _error; }
    // Waiting for its hold to be released.
    bool isHeld() const { return _held; }
    // Looks in the book cache again after the page's file has arrived there, when the image
    // failed: a good copy is shown in place of the broken mark.
    void retryFromCache();

    static int serverDecodeWidth(bool lowEnd) {
        return lowEnd ? kLowEndServerDecodeWidth : kServerDecodeWidth;
    }
    static int cacheDecodeWidth(const Source& source) {
        if (source.role == Role::Thumbnail)
            return kThumbnailDecodeWidth;
        return source.lowEnd ? kLowEndCacheDecodeWidth : kCacheDecodeWidth;
    }
    // The most pixels the image may declare for that use.
    static qint64 pixelBudget(Role role);

signals:
    void imageShown(int pageIndex, QSize imageSize);
    // The server image failed; connectionFailure when the network (not the image) was at fault.
    void imageFailed(int pageIndex, bool connectionFailure, const QString& error);
    // Once, after the first frame that held the image or its broken mark was painted (from the
    // event loop, outside the paint).
    void framePainted(int pageIndex);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _start(const Source& source);
    static QCoro::Task<> _showFile(QPointer<BookPageImage> self, QCoro::Task<QImage> loading, QString path,
                                   QString url, int serverWidth, qint64 budget);
    static QCoro::Task<> _showServer(QPointer<BookPageImage> self, QCoro::Task<QImage> loading);
    static QCoro::Task<> _finishQuietly(QCoro::Task<QImage> loading);
    static QCoro::Task<QImage> _startServer(const QString& url, int width, qint64 budget);
    // Keeps the started load and takes its outcome from the event loop, so that whoever made the
    // widget has connected its signals first.
    void _takeLater(QCoro::Task<QImage> loading, std::function<void(QCoro::Task<QImage>)> take);
    void _show(const QImage& image, Origin origin);
    void _fail(bool connectionFailure, const QString& error);

    int _pageIndex;
    QString _url;
    State _state = State::Loading;
    Origin _origin = Origin::None;
    QImage _image;
    QString _error;
    QTimer _spinner;
    int _spin = 0;
    std::optional<QCoro::Task<QImage>> _started;
    Source _source;
    bool _held = false;
    bool _framePainted = false;
};

} // namespace lumaret

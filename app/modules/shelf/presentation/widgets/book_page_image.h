#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace lumaret {

// The image of one book page, stretched to fill the page's box: the book cache's copy when it has
// a good one (decoded at 1600 px wide, 800 on a low-end device), else the page-image server's
// (decoded at 3200, 1600 on a low-end device, through the image loader's own disk cache; the book
// folder is never written here). A faint ring shows while it loads, a grey broken-image mark when
// it fails. Decoding runs off the UI thread.
class BookPageImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCacheDecodeWidth = 1600;
    static constexpr int kLowEndCacheDecodeWidth = 800;
    static constexpr int kServerDecodeWidth = 3200;
    static constexpr int kLowEndServerDecodeWidth = 1600;

    // Where the cache search looks: the cache's base path (empty: show the server image) and the
    // book's folder name.
    struct Source {
        QString basePath;
        QString bookId;
        bool lowEnd = false;
    };
    enum class State { Loading, Ready, Failed };
    enum class Origin { None, Cache, Server };

    // Searches the cache at once (a broken JPEG copy is deleted) and starts decoding.
    BookPageImage(int pageIndex, QString url, Source source, QWidget* parent = nullptr);

    int pageIndex() const { return _pageIndex; }
    State state() const { return _state; }
    Origin origin() const { return _origin; }
    QImage image() const { return _image; }
    QString errorText() const { return _error; }

    static int serverDecodeWidth(bool lowEnd) {
        return lowEnd ? kLowEndServerDecodeWidth : kServerDecodeWidth;
    }

signals:
    void imageShown(int pageIndex, QSize imageSize);
    // The server image failed; connectionFailure when the network (not the image) was at fault.
    void imageFailed(int pageIndex, bool connectionFailure, const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> _loadFile(QPointer<BookPageImage> self, QString path, int width, QString url,
                                   int serverWidth);
    static QCoro::Task<> _loadServer(QPointer<BookPageImage> self, QString url, int width);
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
};

} // namespace lumaret

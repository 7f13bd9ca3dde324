#pragma once

#include "modules/shelf/data/models/media_section.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace lumaret {

class BookMediaController;
class StaggeredMediaEntrance;

// The media areas of one page over its image, in a stack that fills the page box. The drawing
// page gives it the page's areas (pageMedia), the page image's ratio when known and whether the
// book is digital; each area fades in once, 150 ms after the one before it.
class MediaOverlayLayer : public QWidget {
    Q_OBJECT
public:
    // Borrows the controller.
    MediaOverlayLayer(BookMediaController* media, int page, QString bookId, bool digitalBook,
                      QWidget* parent = nullptr);

    void setSections(QList<MediaSection> sections);
    void setAspectRatio(std::optional<double> ratio);
    // The entrance of each shown area, by media key (for the drawing page and tests).
    StaggeredMediaEntrance* entranceOf(const QString& key) const { return _entrances.value(key); }
    int areaCount() const { return static_cast<int>(_entrances.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _rebuild();
    void _relayout();

    QPointer<BookMediaController> _media;
    int _page;
    QString _bookId;
    bool _digitalBook;
    QList<MediaSection> _sections;
    std::optional<double> _ratio;
    QHash<QString, StaggeredMediaEntrance*> _entrances;
};

} // namespace lumaret

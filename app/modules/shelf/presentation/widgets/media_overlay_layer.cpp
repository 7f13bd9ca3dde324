/*
 * Holds one MediaAreaView, wrapped in a StaggeredMediaEntrance, for each media section of a page,
 * keyed by the controller's media key. setSections rebuilds the set of areas and then lays them
 * out; setAspectRatio and resizes only lay out again, since whether an area gets a box depends on
 * the section's own fields, not on the size or the ratio.
 */
#include "modules/shelf/presentation/widgets/media_overlay_layer.h"

#include "modules/shelf/presentation/controllers/book_media_controller.h"
#include "modules/shelf/presentation/widgets/media_area_view.h"
#include "modules/shelf/presentation/widgets/media_overlay_geometry.h"
#include "modules/shelf/presentation/widgets/staggered_media_entrance.h"

#include <QSet>

namespace lumaret {

MediaOverlayLayer::MediaOverlayLayer(BookMediaController* media, int page, QString bookId, bool digitalBook,
                                     QWidget* parent)
    : QWidget(parent), _media(media), _page(page), _bookId(std::move(bookId)), _digitalBook(digitalBook) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void MediaOverlayLayer::setSections(QList<MediaSection> sections) {
    _sections = std::move(sections);
    _rebuild();
}

void MediaOverlayLayer::setAspectRatio(std::optional<double> ratio) {
    _ratio = ratio;
    _relayout();
}

void MediaOverlayLayer::_rebuild() {
    // An area that stays keeps its entrance (and stays visible); new ones fade in by their index.
    QSet<QString> wanted;
    for (qsizetype i = 0; i < _sections.size(); ++i) {
        const MediaSection& section = _sections[i];
        const QString key = BookMediaController::mediaKey(_page, section.name);
        // Sections without a valid box are skipped, and of two sections with the same key only the
        // first is kept.
        if (!MediaOverlayGeometry::areaBox(section, _page, size(), _ratio, _digitalBook) ||
            wanted.contains(key))
            continue;
        wanted.insert(key);
        if (_entrances.contains(key))
            continue;
        auto* area = new MediaAreaView(_media, _page, section, _bookId);
        auto* entrance =
            new StaggeredMediaEntrance(area, MediaOverlayGeometry::entranceDelay(static_cast<int>(i)), this);
        entrance->show();
        _entrances.insert(key, entrance);
    }
    for (auto it = _entrances.begin(); it != _entrances.end();) {
        if (!wanted.contains(it.key())) {
            // deleteLater lets the entrance and its area finish any event in progress before they
            // are destroyed.
            it.value()->deleteLater();
            it = _entrances.erase(it);
        } else {
            ++it;
        }
    }
    _relayout();
}

void MediaOverlayLayer::_relayout() {
    for (const MediaSection& section : _sections) {
        StaggeredMediaEntrance* entrance =
            _entrances.value(BookMediaController::mediaKey(_page, section.name));
        if (!entrance)
            continue;
        const std::optional<QRectF> box =
            MediaOverlayGeometry::areaBox(section, _page, size(), _ratio, _digitalBook);
        if (box)
            entrance->setGeometry(box->toRect());
    }
}

void MediaOverlayLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _relayout();
}

} // namespace lumaret

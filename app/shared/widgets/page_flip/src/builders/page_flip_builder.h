#pragma once

#include "shared/widgets/page_flip/page_flip_options.h"

#include <QImage>
#include <QPointer>
#include <QString>

namespace lumaret {

class TurnController;

// One page of the flip stack: its key ("item" and the index), its index, its turn controller and
// the factory of its content. The page is this small model until it goes live; then it holds the
// one widget made by the factory, until it is released again.
class PageFlipBuilder {
public:
    // Borrows the controller (the view's state owns it).
    PageFlipBuilder(int index, TurnController* controller, PageFactory child);
    ~PageFlipBuilder();
    PageFlipBuilder(const PageFlipBuilder&) = delete;
    PageFlipBuilder& operator=(const PageFlipBuilder&) = delete;

    QString key() const { return QStringLiteral("item") + QString::number(_index); }
    int index() const { return _index; }
    TurnController* controller() const { return _controller; }

    // New content for the page; a live page is made again from it.
    void setChild(PageFactory child);

    bool isLive() const { return !_live.isNull(); }
    QWidget* liveWidget() const { return _live; }
    // Makes the live widget as a child of `parent` unless it exists; null when the factory gives
    // none. The widget is deleted by release() or with the builder.
    QWidget* ensureLive(QWidget* parent);
    void release();

    // Renders the live page at one image pixel per logical pixel; a null image when the page is
    // not live or has no area.
    QImage capture() const;
    // Renders the page from its factory without keeping a widget (for a page that is about to
    // show from a snapshot but is not live, such as the one a backward turn brings back).
    QImage captureDetached(QWidget* parent, QSize size) const;

private:
    int _index;
    TurnController* _controller;
    PageFactory _child;
    QPointer<QWidget> _live;
};

} // namespace lumaret

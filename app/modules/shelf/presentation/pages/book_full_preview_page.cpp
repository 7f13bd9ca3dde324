/*
 * Shows a book's sample pages full-screen on black: a white 56-px bar with a back button and the
 * title, and below it a scroll area holding one PreviewPageItem per image address, stacked with no
 * gaps. Each item owns a NetworkImageWidget and a SampleWatermark; the page keeps pointers to
 * both, in the same order as the addresses, for its accessors and for retranslate. Each item's
 * height follows its image's load state. The watermark text comes from a translation key and is
 * set again whenever the current language changes.
 */
#include "modules/shelf/presentation/pages/book_full_preview_page.h"

#include "core/constants/image_budgets.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/widgets/sample_watermark.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"

#include "platform/images/network_image_widget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// Also used when an image is Ready but reported a zero width, since no ratio can be worked out
// then.
constexpr int kLoadingHeight = 300;
constexpr int kFailedHeight = 100;

// One sample page: as high as the image fitted to the width, 300 while it loads, 100 when it
// failed; the mark lies over the middle of it.
class PreviewPageItem : public QWidget {
public:
    // Both signals are connected before setUrl, so a loaded or failed signal emitted during setUrl
    // is still handled.
    PreviewPageItem(const QString& url, QWidget* parent) : QWidget(parent) {
        image = new NetworkImageWidget(this);
        image->setObjectName(QStringLiteral("samplePage"));
        image->setFit(NetworkImageWidget::Fit::Contain);
        image->setPixelBudget(ImageBudgets::kPage);
        image->setPlaceholderColor(Qt::black);
        image->setErrorColor(Qt::black);
        image->setErrorIcon(ShelfIcons::make(QStringLiteral("error"), Qt::white, 40), 40);
        // The loaded size is kept so the height can be worked out again at each later width.
        QObject::connect(image, &NetworkImageWidget::loaded, this, [this](QSize size) {
            _imageSize = size;
            fitHeight();
        });
        QObject::connect(image, &NetworkImageWidget::failed, this, [this] { fitHeight(); });
        SampleWatermark::Style style;
        style.pixelSize = 36;
        style.textColour = QColor(255, 255, 255, 230);
        style.boxColour = QColor(255, 0, 0, 26);
        style.horizontalPadding = 100;
        style.verticalPadding = 12;
        style.letterSpacing = 2;
        style.shadow = true;
        // Made after the image, so as the later sibling it paints above it.
        mark = new SampleWatermark(style, this);
        // The item starts at the loading height before any address is requested.
        setFixedHeight(kLoadingHeight);
        image->setUrl(QUrl(url));
    }

    NetworkImageWidget* image = nullptr;
    SampleWatermark* mark = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { fitHeight(); }

private:
    // A known page is ready before the list has its width (the item's first size is a default
    // one): the height is worked out again at every resize, and the image and the mark always
    // cover the item as it is after that, however the resizes nest.
    void fitHeight() {
        // Example: width 400 and an 800x1200 image give 400 * 1200 / 800 = 600. qMax keeps a very
        // wide image from rounding down to a height of 0.
        int height = kLoadingHeight;
        if (image->state() == NetworkImageWidget::State::Failed)
            height = kFailedHeight;
        else if (image->state() == NetworkImageWidget::State::Ready && _imageSize.width() > 0)
            height = qMax(1, width() * _imageSize.height() / _imageSize.width());
        // The check skips setFixedHeight when only the width changed and the height already
        // matches.
        if (height != this->height())
            setFixedHeight(height);
        // Done even when the height is unchanged, because a width change alone still has to reach
        // both children.
        image->setGeometry(rect());
        mark->setGeometry(rect());
    }

    QSize _imageSize;
};

} // namespace

BookFullPreviewPage::BookFullPreviewPage(QStringList imageUrls, QString bookTitle, QWidget* parent)
    : QWidget(parent), _imageUrls(std::move(imageUrls)), _bookTitle(std::move(bookTitle)) {
    setObjectName(QStringLiteral("bookFullPreviewPage"));
    // Together with the palette below, this fills the page black behind the bar and the list.
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, Qt::black);
    setPalette(shade);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("previewBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(
        QStringLiteral("#previewBar { background: white; border-bottom: 1px solid #DDDDDD; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    _back = new QToolButton(bar);
    _back->setObjectName(QStringLiteral("back"));
    _back->setIcon(ShelfIcons::make(QStringLiteral("back"), Qt::black, 24));
    _back->setIconSize(QSize(24, 24));
    _back->setAutoRaise(true);
    _back->setCursor(Qt::PointingHandCursor);
    connect(_back, &QToolButton::clicked, this, [] { NavigationService::current().back(); });
    barRow->addWidget(_back);
    _title = new QLabel(bar);
    _title->setObjectName(QStringLiteral("title"));
    // Plain text, so a title containing markup is shown as written.
    _title->setTextFormat(Qt::PlainText);
    _title->setText(_bookTitle);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    // A stretch of 1 gives the title all the row's width left after the back button.
    barRow->addWidget(_title, 1);
    column->addWidget(bar);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("previewList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which gives each item the width its height is worked
    // out from.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    // Created without a parent; setWidget below makes the scroll area its owner.
    auto* list = new QWidget();
    list->setStyleSheet(QStringLiteral("background: black;"));
    auto* pages = new QVBoxLayout(list);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    // With no addresses, the list holds only the stretch.
    for (const QString& url : _imageUrls) {
        auto* item = new PreviewPageItem(url, list);
        _images.push_back(item->image);
        _marks.push_back(item->mark);
        pages->addWidget(item);
    }
    // Keeps the pages packed at the top when together they are shorter than the view.
    pages->addStretch();
    _scroll->setWidget(list);
    column->addWidget(_scroll, 1);

    // Without a registered LocalizationController, the marks keep the text set once below.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    retranslate();
}

void BookFullPreviewPage::retranslate() {
    // Every mark gets the same text.
    const QString mark = trKey(QStringLiteral("sample_book"));
    for (SampleWatermark* watermark : _marks)
        watermark->setText(mark);
}

} // namespace lumaret

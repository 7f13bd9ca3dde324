/*
 * Builds the detail screen for one book from its JSON. The screen is a scrolling column: the
 * cover, then a white rounded sheet with the title, author, description, sample strip and sample
 * button. A back button floats above the scroll area. BookDetailController holds the book and
 * answers the texts, image URLs and sample state; the page only lays out widgets and reacts. After
 * construction, two subscriptions keep the page current: a sample change reruns showSampleState
 * and a language change reruns retranslate. The constructor calls both once at the end so the
 * first paint has texts and visibility. Every way into the preview ends in openFullPreview.
 */
#include "modules/shelf/presentation/pages/book_detail_page.h"

#include "core/constants/image_budgets.h"
#include "core/localization/localization_controller.h"
#include "core/localization/tr_key.h"
#include "modules/shelf/presentation/controllers/book_detail_controller.h"
#include "modules/shelf/presentation/pages/book_full_preview_page.h"
#include "modules/shelf/presentation/widgets/sample_watermark.h"
#include "modules/shelf/presentation/widgets/shelf_icons.h"
#include "modules/shelf/presentation/widgets/shelf_style.h"
#include "shared/widgets/tap_area.h"

#include "platform/images/network_image_widget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/registry/registry.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumaret {

namespace {

// The sample section's fixed heading. It is set once and not passed through trKey, so retranslate
// leaves it unchanged.
const QString kSampleHeading = QStringLiteral("ตัวอย่าง");

// A sample page in the strip: 120 wide, rounded, the small mark over it; a tap opens the preview.
class SampleThumbnail : public TapArea {
public:
    // Both children are sized from rect() after setFixedSize, so each covers the whole 120 x 180
    // area. The mark is created after the image, so it is drawn above it. The image ignores the
    // mouse, so taps reach the TapArea. The decode width of 240 is twice the width shown.
    SampleThumbnail(const QString& url, std::function<void()> onTap, QWidget* parent)
        : TapArea(std::move(onTap), parent) {
        setObjectName(QStringLiteral("sampleThumbnail"));
        setFixedSize(120, 180);
        image = new NetworkImageWidget(this);
        image->setGeometry(rect());
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        image->setFit(NetworkImageWidget::Fit::Cover);
        image->setCornerRadius(8);
        image->setErrorIcon(ShelfIcons::make(QStringLiteral("broken_image"), shelf_style::kGrey, 28), 28);
        image->setDecodeSize(QSize(240, 0));
        image->setPixelBudget(ImageBudgets::kThumbnail);
        image->setUrl(QUrl(url));
        mark = new SampleWatermark({}, this);
        mark->setGeometry(rect());
    }

    // Public, so the page can collect each thumbnail's mark for retranslate.
    NetworkImageWidget* image = nullptr;
    SampleWatermark* mark = nullptr;
};

// Plain text, so names from the service are never rendered as markup. Word wrap lets long names
// take several lines.
QLabel* plainLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

BookDetailPage::BookDetailPage(QJsonObject book, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bookDetailPage"));
    // Parented to the page, so it is deleted with it.
    _controller = new BookDetailController(std::move(book), this);
    setAutoFillBackground(true);
    QPalette shade = palette();
    // The same #F5F5F5 is set again in the scroll area's and the content's style sheets below, so
    // no other shade shows through.
    shade.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    setPalette(shade);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and with the horizontal bar off, long text wraps
    // instead of scrolling sideways.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #F5F5F5; }"));
    // Created without a parent; setWidget further down reparents it into the scroll area.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("detailContent"));
    content->setStyleSheet(QStringLiteral("#detailContent { background: #F5F5F5; }"));
    auto* column = new QVBoxLayout(content);
    // The 64-pixel top margin keeps the cover clear of the back button, which is placed at (12,
    // 12) and is 40 high.
    column->setContentsMargins(0, 64, 0, 0);
    column->setSpacing(0);

    _cover = new NetworkImageWidget(content);
    _cover->setObjectName(QStringLiteral("cover"));
    _cover->setFixedSize(220, 320);
    _cover->setFit(NetworkImageWidget::Fit::Cover);
    _cover->setCornerRadius(24);
    _cover->setErrorColor(shelf_style::kLightGrey);
    _cover->setErrorIcon(ShelfIcons::make(QStringLiteral("book"), shelf_style::kGrey, 64), 64);
    // Decoded at 440 wide, twice the 220 shown.
    _cover->setDecodeSize(QSize(440, 0));
    _cover->setPixelBudget(ImageBudgets::kCover);
    auto* shadow = new QGraphicsDropShadowEffect(_cover);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 60));
    _cover->setGraphicsEffect(shadow);
    _cover->setUrl(QUrl(_controller->coverUrl()));
    column->addWidget(_cover, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto* sheet = new QWidget(content);
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setStyleSheet(QStringLiteral("#sheet { background: white; border-top-left-radius: 28px; "
                                        "border-top-right-radius: 28px; }"));
    // Without this attribute a plain QWidget would not paint the background and corner radii from
    // its style sheet.
    sheet->setAttribute(Qt::WA_StyledBackground);
    auto* sheetColumn = new QVBoxLayout(sheet);
    sheetColumn->setContentsMargins(24, 28, 24, 32);
    sheetColumn->setSpacing(12);

    _title = plainLabel(sheet, QStringLiteral("title"));
    _title->setAlignment(Qt::AlignHCenter);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::ExtraBold);
    _title->setFont(titleFont);
    _title->setText(_controller->title());
    sheetColumn->addWidget(_title);
    sheetColumn->addSpacing(8);

    // The heading's text is set in retranslate, not here.
    _authorHeading = sectionTitle(sheet);
    sheetColumn->addWidget(_authorHeading);
    auto* authorBox = new QWidget(sheet);
    authorBox->setObjectName(QStringLiteral("authorBox"));
    authorBox->setAttribute(Qt::WA_StyledBackground);
    authorBox->setStyleSheet(QStringLiteral("#authorBox { background: #F5F5F5; border-radius: 12px; }"));
    auto* authorRow = new QHBoxLayout(authorBox);
    authorRow->setContentsMargins(12, 10, 12, 10);
    auto* personIcon = new QLabel(authorBox);
    personIcon->setPixmap(
        ShelfIcons::make(QStringLiteral("person"), shelf_style::kDarkGrey, 22).pixmap(22, 22));
    authorRow->addWidget(personIcon);
    _author = plainLabel(authorBox, QStringLiteral("author"));
    _author->setText(_controller->author());
    authorRow->addWidget(_author, 1);
    sheetColumn->addWidget(authorBox);
    sheetColumn->addSpacing(8);

    _overviewHeading = sectionTitle(sheet);
    sheetColumn->addWidget(_overviewHeading);
    _description = new QLabel(sheet);
    _description->setObjectName(QStringLiteral("description"));
    _description->setWordWrap(true);
    // The service's text is escaped, never read as markup; the paragraph only sets the spacing.
    _description->setTextFormat(Qt::RichText);
    _description->setText(
        QStringLiteral("<p style=\"line-height:160%; font-size:15px; color:#424242;\">%1</p>")
            .arg(_controller->description().toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                    QStringLiteral("<br>"))));
    // The description cannot be selected or clicked.
    _description->setTextInteractionFlags(Qt::NoTextInteraction);
    sheetColumn->addWidget(_description);

    _sampleSection = new QWidget(sheet);
    _sampleSection->setObjectName(QStringLiteral("sampleSection"));
    auto* sampleColumn = new QVBoxLayout(_sampleSection);
    sampleColumn->setContentsMargins(0, 8, 0, 0);
    auto* headingRow = new QHBoxLayout();
    auto* sampleHeading = sectionTitle(_sampleSection);
    sampleHeading->setText(kSampleHeading);
    headingRow->addWidget(sampleHeading, 1);
    _previewLink = new QPushButton(ShelfIcons::make(QStringLiteral("fullscreen"), shelf_style::kLinkBlue, 18),
                                   QString(), _sampleSection);
    _previewLink->setObjectName(QStringLiteral("previewLink"));
    _previewLink->setFlat(true);
    _previewLink->setCursor(Qt::PointingHandCursor);
    _previewLink->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-weight: bold; }")
                                    .arg(shelf_style::kLinkBlue.name()));
    // The heading link opens the preview unconditionally, unlike the sample button below.
    connect(_previewLink, &QPushButton::clicked, this, [this] { openFullPreview(); });
    headingRow->addWidget(_previewLink);
    sampleColumn->addLayout(headingRow);
    auto* strip = new QScrollArea(_sampleSection);
    strip->setFrameShape(QFrame::NoFrame);
    // The strip has a fixed height that fits the 180-pixel thumbnails.
    strip->setFixedHeight(196);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto* stripContent = new QWidget();
    auto* stripRow = new QHBoxLayout(stripContent);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(12);
    // One thumbnail per preview URL, in the controller's order. Each mark is also kept in _marks
    // so that retranslate can reach it.
    for (const QString& url : _controller->previewImageUrls()) {
        auto* thumbnail = new SampleThumbnail(
            url, [this] { openFullPreview(); }, stripContent);
        _thumbnails.push_back(thumbnail);
        _marks.push_back(thumbnail->mark);
        stripRow->addWidget(thumbnail);
    }
    // The stretch keeps a short row of thumbnails packed to the left.
    stripRow->addStretch();
    strip->setWidget(stripContent);
    sampleColumn->addWidget(strip);
    sheetColumn->addWidget(_sampleSection);

    _sampleButton = new QPushButton(sheet);
    _sampleButton->setObjectName(QStringLiteral("sampleButton"));
    _sampleButton->setFixedHeight(60);
    _sampleButton->setCursor(Qt::PointingHandCursor);
    // A layout inside the button centres the icon and the two lines of text between stretches. Its
    // labels ignore the mouse, so clicks reach the button.
    auto* buttonRow = new QHBoxLayout(_sampleButton);
    buttonRow->setContentsMargins(20, 6, 20, 6);
    auto* bookIcon = new QLabel(_sampleButton);
    bookIcon->setPixmap(ShelfIcons::make(QStringLiteral("open_book"), Qt::white, 26).pixmap(26, 26));
    bookIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonRow->addStretch();
    buttonRow->addWidget(bookIcon);
    auto* buttonTexts = new QVBoxLayout();
    buttonTexts->setSpacing(0);
    _sampleButtonTitle = new QLabel(_sampleButton);
    _sampleButtonTitle->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 16px; "
                       "background: transparent; }"));
    _sampleButtonTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    _sampleButtonNote = new QLabel(_sampleButton);
    _sampleButtonNote->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-size: 12px; background: transparent; }"));
    _sampleButtonNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonTexts->addWidget(_sampleButtonTitle);
    buttonTexts->addWidget(_sampleButtonNote);
    buttonRow->addLayout(buttonTexts);
    buttonRow->addStretch();
    connect(_sampleButton, &QPushButton::clicked, this, [this] {
        // Checked again on each click, in addition to the enabled state that showSampleState sets.
        if (_controller->sampleButtonEnabled())
            openFullPreview();
    });
    sheetColumn->addSpacing(12);
    sheetColumn->addWidget(_sampleButton);
    sheetColumn->addStretch();
    column->addWidget(sheet, 1);
    _scroll->setWidget(content);
    outer->addWidget(_scroll);

    // A child of the page rather than of the scroll content, so it stays in place while the
    // content scrolls.
    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("back"));
    _back->setIcon(ShelfIcons::make(QStringLiteral("back"), Qt::black, 22));
    _back->setIconSize(QSize(22, 22));
    _back->setFixedSize(40, 40);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setStyleSheet(
        QStringLiteral("QToolButton { background: white; border: none; border-radius: 20px; }"));
    _back->move(12, 12);
    // Raised because the scroll area was created earlier and would otherwise sit on top of the
    // button.
    _back->raise();
    connect(_back, &QToolButton::clicked, this, [] { NavigationService::current().back(); });

    // The new sample value is ignored; showSampleState reads everything again from the controller.
    _controller->sample.subscribe(this, [this](BookDetailController::Sample) { showSampleState(); });
    // Without a registered LocalizationController there is no subscription, and the texts keep
    // what the retranslate call below gives them.
    if (auto* localization = Registry::instance().tryFind<LocalizationController>())
        localization->currentLanguage.subscribe(this, [this](const QString&) { retranslate(); });
    retranslate();
    showSampleState();
}

BookDetailPage::~BookDetailPage() = default;

// Used for the author, overview and sample headings: 18 px, bold, dark grey, without text.
QLabel* BookDetailPage::sectionTitle(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(18);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: #424242; }"));
    return label;
}

void BookDetailPage::retranslate() {
    _authorHeading->setText(trKey(QStringLiteral("about_the_author")));
    _overviewHeading->setText(trKey(QStringLiteral("overview_book")));
    _previewLink->setText(trKey(QStringLiteral("bookstore_example")));
    // One translated text serves every thumbnail mark and the button title.
    const QString mark = trKey(QStringLiteral("sample_book"));
    for (SampleWatermark* watermark : _marks)
        watermark->setText(mark);
    _sampleButtonTitle->setText(mark);
    _sampleButtonNote->setText(trKey(QStringLiteral("read_free_10_pages")));
}

void BookDetailPage::showSampleState() {
    // Sample section visibility, button visibility (hidden for digital books) and the button's
    // enabled state each come from separate controller answers.
    _sampleSection->setVisible(_controller->showsSample());
    const bool digital = _controller->isDigital();
    _sampleButton->setVisible(!digital);
    const bool enabled = _controller->sampleButtonEnabled();
    _sampleButton->setEnabled(enabled);
    // The whole style sheet is replaced on each call: a blue gradient when the button is enabled,
    // flat grey when it is not.
    _sampleButton->setStyleSheet(
        enabled
            ? QStringLiteral("QPushButton { border: none; border-radius: 14px; background: qlineargradient("
                             "x1:0, y1:0, x2:1, y2:0, stop:0 #1565C0, stop:1 #42A5F5); }")
            : QStringLiteral("QPushButton { border: none; border-radius: 14px; background: #BDBDBD; }"));
}

void BookDetailPage::openFullPreview() {
    // A new preview page is built on every call, from the current URLs and title.
    NavigationService::current().push(
        new BookFullPreviewPage(_controller->previewImageUrls(), _controller->title()));
}

void BookDetailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Raised again after each resize to keep the back button above the scroll area.
    _back->raise();
}

} // namespace lumaret

/*
 * Builds a white app bar over a black view area and routes the camera through a capture session
 * into a video sink, painting each frame scaled to cover the view. Every frame reaches
 * processImage, which stores it for painting and, when no search is running, queues a worker
 * search through decode. A found text closes the page through NavigationService, guarded by
 * _closing and a top-page check so that the page closes once and only itself. A camera error
 * switches to a text state that keeps the camera stopped.
 */
#include "shared/widgets/qr_scanner_page.h"

#include "platform/async/fire_and_forget.h"
#include "platform/navigation/navigation_service.h"
#include "platform/workers/worker.h"
#include "shared/widgets/qr_code_reader.h"

#include <QCamera>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace lumaret {

// When there is no default input the device is null, and the page opens in the no-camera state.
QRScannerPage::QRScannerPage(QWidget* parent) : QRScannerPage(QMediaDevices::defaultVideoInput(), parent) {}

QRScannerPage::QRScannerPage(const QCameraDevice& device, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("qrScannerPage"));
    buildLayout();
    openCamera(device);
}

QRScannerPage::~QRScannerPage() {
    // The camera is stopped and the session is detached from the sink and camera before the child
    // objects are deleted after this body.
    if (_camera)
        _camera->stop();
    if (_session) {
        _session->setVideoSink(nullptr);
        _session->setCamera(nullptr);
    }
}

void QRScannerPage::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("qrScannerAppBar"));
    appBar->setFixedHeight(appBarHeight);
    appBar->setAutoFillBackground(true);
    QPalette barPalette = appBar->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    barPalette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    appBar->setPalette(barPalette);
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(4, 0, 16, 0);
    barLayout->setSpacing(8);

    auto* backButton = new QToolButton(appBar);
    backButton->setObjectName(QStringLiteral("qrScannerBack"));
    backButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    backButton->setIconSize(QSize(24, 24));
    backButton->setFixedSize(48, 48);
    backButton->setAutoRaise(true);
    backButton->setToolTip(QStringLiteral("Back"));
    // closeWithoutCode ignores the click while the page is closing or covered.
    connect(backButton, &QToolButton::clicked, this, &QRScannerPage::closeWithoutCode);
    barLayout->addWidget(backButton);

    auto* title = new QLabel(titleText(), appBar);
    title->setObjectName(QStringLiteral("qrScannerTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    barLayout->addWidget(title, 1);
    layout->addWidget(appBar);

    // Transparent over the painted camera picture; it only carries text in the error state.
    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("qrScannerError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->setContentsMargins(24, 24, 24, 24);
    QPalette errorPalette = _errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    _errorLabel->setPalette(errorPalette);
    QFont errorFont = _errorLabel->font();
    errorFont.setPixelSize(16);
    _errorLabel->setFont(errorFont);
    // Stretch 1 gives the label all the space under the bar, the same area viewRect returns, so
    // the error text is centred over where the picture is painted.
    layout->addWidget(_errorLabel, 1);
}

void QRScannerPage::openCamera(const QCameraDevice& device) {
    // With a null device no camera objects are made, so _camera stays null and every later camera
    // call is skipped.
    if (device.isNull()) {
        showUnavailable(noCameraText());
        return;
    }
    _camera = new QCamera(device, this);
    _session = new QMediaCaptureSession(this);
    _sink = new QVideoSink(this);
    _session->setCamera(_camera);
    _session->setVideoSink(_sink);
    // Frames come through the sink rather than a viewfinder widget, so the page paints them itself
    // in paintEvent.
    connect(_sink, &QVideoSink::videoFrameChanged, this, &QRScannerPage::takeFrame);
    // A refused permission or a camera in use elsewhere arrives here as well.
    connect(_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& reason) {
        qDebug().noquote() << "[QR Scanner] camera error:" << reason;
        showUnavailable(cameraFailedText());
    });
    // An error raised before the connection above could not reach its handler, so it is checked
    // once here.
    if (_camera->error() != QCamera::NoError) {
        qDebug().noquote() << "[QR Scanner] camera error:" << _camera->errorString();
        showUnavailable(cameraFailedText());
    }
}

void QRScannerPage::showUnavailable(const QString& text) {
    if (_camera)
        _camera->stop();
    // A non-empty _errorText also stops showEvent from starting the camera again.
    _errorText = text;
    _errorLabel->setText(text);
    update();
}

bool QRScannerPage::isCameraActive() const {
    return _camera && _camera->isActive();
}

void QRScannerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A page shown again after being covered resumes the camera, unless it has an error or is
    // closing.
    if (_camera && _errorText.isEmpty() && !_closing)
        _camera->start();
}

void QRScannerPage::hideEvent(QHideEvent* event) {
    // Hidden means closed or covered by another page: the camera is not kept running unseen.
    if (_camera)
        _camera->stop();
    QWidget::hideEvent(event);
}

void QRScannerPage::takeFrame(const QVideoFrame& frame) {
    // Frames that still arrive after closing has begun are dropped.
    if (!frame.isValid() || _closing)
        return;
    processImage(frame.toImage());
}

void QRScannerPage::processImage(const QImage& image) {
    if (image.isNull() || _closing)
        return;
    _picture = image;
    // Only the picture area is repainted, and the app bar is left alone.
    update(viewRect());
    // While a search is busy the picture is shown but not searched.
    if (_decoding)
        return;
    _decoding = true;
    // Started on the next turn of the event loop: a picture handed in from a signal or a caller
    // never closes the page while that caller is still running.
    QMetaObject::invokeMethod(
        this,
        [this, image] {
            // If closing began before this queued call ran, the flag is cleared and nothing is
            // searched.
            if (_closing) {
                _decoding = false;
                return;
            }
            fireAndForget(decode(image), QStringLiteral("QR scanner: reading a picture"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> QRScannerPage::decode(QImage image) {
    // The page may be deleted while the worker runs, so this guard is checked after the await.
    QPointer<QRScannerPage> self(this);
    QString text;
    try {
        // The job captures only its copy of the image and touches no member of the page.
        auto job = [image] { return QrCodeReader::firstText(image); };
        auto reading = runInWorker(std::move(job));
        text = co_await std::move(reading);
    } catch (const std::exception& e) {
        // One unreadable picture is no reason to stop scanning.
        qDebug().noquote() << "[QR Scanner] picture not read:" << e.what();
    }
    // If the page was deleted meanwhile, it returns without touching any member.
    if (!self)
        co_return;
    // The flag is cleared before closing, so an empty text, a thrown error or a refused close
    // (page covered) lets the next frame be searched.
    _decoding = false;
    if (!text.isEmpty())
        closeWithCode(text);
}

bool QRScannerPage::isTopPage() const {
    const NavigationService& navigation = NavigationService::current();
    // With a dialog open over this page, isOverlayOpen is true and the page counts as covered.
    return navigation.currentPage() == this && !navigation.isOverlayOpen();
}

void QRScannerPage::closeWithCode(const QString& text) {
    // A page already closing, or one covered by another page or a dialog, must not pop what lies
    // above or beneath it.
    if (_closing || !isTopPage())
        return;
    // Set before back() so that frames or searches finishing during navigation are ignored.
    _closing = true;
    if (_camera)
        _camera->stop();
    // Pops this page, passing the text as its result.
    NavigationService::current().back(text);
}

void QRScannerPage::closeWithoutCode() {
    if (_closing || !isTopPage())
        return;
    _closing = true;
    if (_camera)
        _camera->stop();
    // Calling back() with no argument pops the page without a result.
    NavigationService::current().back();
}

QRect QRScannerPage::viewRect() const {
    // The area below the 56-px app bar.
    return rect().adjusted(0, appBarHeight, 0, 0);
}

QRectF QRScannerPage::coverSourceRect(const QSizeF& picture, const QSizeF& view) {
    if (picture.isEmpty() || view.isEmpty())
        return {};
    // The larger scale makes the picture cover both axes. For a 1280x720 picture in a 360x640 view
    // the scale is 0.889 and the shown size is 405x720, so 437.5 px is cut from each side.
    const qreal scale = std::max(view.width() / picture.width(), view.height() / picture.height());
    const QSizeF shown(view.width() / scale, view.height() / scale);
    return {(picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

void QRScannerPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect view = viewRect();
    // The black fill shows before the first frame arrives and behind the error text.
    painter.fillRect(view, Qt::black);
    if (_picture.isNull() || view.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle cuts away the overflowing sides, so the picture is not stretched.
    painter.drawImage(QRectF(view), _picture, coverSourceRect(_picture.size(), view.size()));
}

} // namespace lumaret

#pragma once

#include <QCameraDevice>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace lumaret {

// A camera page that reads QR codes. Pushed with NavigationService::pushForResult, it closes with
// the text of the first code it reads; the back button closes it with no result. Without a
// usable camera it shows why and never returns a code.
//
// Every picture, camera frame or fed image, is shown and handed to a worker that looks for codes.
// One search runs at a time: pictures arriving meanwhile are shown but not searched.
class QRScannerPage : public QWidget {
    Q_OBJECT
public:
    // Opens the system's default camera.
    explicit QRScannerPage(QWidget* parent = nullptr);
    // Opens the given camera; a null device shows the no-camera state.
    explicit QRScannerPage(const QCameraDevice& device, QWidget* parent = nullptr);
    ~QRScannerPage() override;

    static constexpr int appBarHeight = 56;
    static QString titleText() { return QStringLiteral("Scan QR Code"); }
    static QString noCameraText() { return QStringLiteral("No camera is available on this device."); }
    static QString cameraFailedText() { return QStringLiteral("The camera could not be started."); }

    // Takes a picture the way a camera frame is taken (feeding images, tests).
    void processImage(const QImage& image);

    // What the view tells the user instead of the camera picture; empty while the camera works.
    QString errorText() const { return _errorText; }
    bool isCameraActive() const;
    bool isDecoding() const { return _decoding; }
    // The part of the picture shown in a view of the given size: the picture fills the view with
    // its proportions kept, and what overflows is cut off equally on both sides.
    static QRectF coverSourceRect(const QSizeF& picture, const QSizeF& view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildLayout();
    void openCamera(const QCameraDevice& device);
    void showUnavailable(const QString& text);
    void takeFrame(const QVideoFrame& frame);
    QCoro::Task<> decode(QImage image);
    void closeWithCode(const QString& text);
    void closeWithoutCode();
    bool isTopPage() const;
    QRect viewRect() const;

    QLabel* _errorLabel = nullptr;
    QCamera* _camera = nullptr;
    QMediaCaptureSession* _session = nullptr;
    QVideoSink* _sink = nullptr;
    QImage _picture;
    QString _errorText;
    bool _decoding = false;
    bool _closing = false;
};

} // namespace lumaret

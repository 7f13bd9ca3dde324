#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace lumaret {

class NetworkImageWidget;
class SampleWatermark;

// The full-screen sample: the sample pages one under the other, each fitted to the width under a
// large diagonal "sample book" mark, below a white bar with the book's title. Opens at the top.
class BookFullPreviewPage : public QWidget {
    Q_OBJECT
public:
    BookFullPreviewPage(QStringList imageUrls, QString bookTitle, QWidget* parent = nullptr);

    const QStringList& imageUrls() const { return _imageUrls; }
    QString bookTitle() const { return _bookTitle; }
    int pageCount() const { return static_cast<int>(_images.size()); }
    NetworkImageWidget* pageImage(int index) const { return _images.at(static_cast<size_t>(index)); }
    SampleWatermark* pageWatermark(int index) const { return _marks.at(static_cast<size_t>(index)); }
    QLabel* titleLabel() const { return _title; }
    QToolButton* backButton() const { return _back; }
    QScrollArea* scrollArea() const { return _scroll; }

private:
    void retranslate();

    QStringList _imageUrls;
    QString _bookTitle;
    QLabel* _title = nullptr;
    QToolButton* _back = nullptr;
    QScrollArea* _scroll = nullptr;
    std::vector<NetworkImageWidget*> _images;
    std::vector<SampleWatermark*> _marks;
};

} // namespace lumaret

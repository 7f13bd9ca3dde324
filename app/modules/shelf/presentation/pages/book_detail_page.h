#pragma once

#include <QJsonObject>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace lumaret {

class BookDetailController;
class NetworkImageWidget;
class SampleWatermark;

// One book of the catalogue: cover, title, author, description and, for a book that is not
// digital, its ten-page sample (a strip and a button that open BookFullPreviewPage). Whether the
// sample exists is checked once when the page opens; until the answer it counts as there.
class BookDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit BookDetailPage(QJsonObject book, QWidget* parent = nullptr);
    ~BookDetailPage() override;

    BookDetailController& controller() const { return *_controller; }
    // Pushes the full-screen sample with the sample addresses and the title shown.
    void openFullPreview();

    QToolButton* backButton() const { return _back; }
    NetworkImageWidget* cover() const { return _cover; }
    QLabel* titleLabel() const { return _title; }
    QLabel* authorLabel() const { return _author; }
    QLabel* descriptionLabel() const { return _description; }
    QWidget* sampleSection() const { return _sampleSection; }
    QPushButton* previewLink() const { return _previewLink; }
    int sampleThumbnailCount() const { return static_cast<int>(_thumbnails.size()); }
    QWidget* sampleThumbnail(int index) const { return _thumbnails.at(static_cast<size_t>(index)); }
    QPushButton* sampleButton() const { return _sampleButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void showSampleState();
    QLabel* sectionTitle(QWidget* parent);

    BookDetailController* _controller = nullptr;
    QScrollArea* _scroll = nullptr;
    QToolButton* _back = nullptr;
    NetworkImageWidget* _cover = nullptr;
    QLabel* _title = nullptr;
    QLabel* _authorHeading = nullptr;
    QLabel* _author = nullptr;
    QLabel* _overviewHeading = nullptr;
    QLabel* _description = nullptr;
    QWidget* _sampleSection = nullptr;
    QPushButton* _previewLink = nullptr;
    std::vector<QWidget*> _thumbnails;
    std::vector<SampleWatermark*> _marks;
    QPushButton* _sampleButton = nullptr;
    QLabel* _sampleButtonTitle = nullptr;
    QLabel* _sampleButtonNote = nullptr;
};

} // namespace lumaret

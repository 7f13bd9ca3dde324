#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace lumaret {

// The home search's suggestion panel over a dark veil: a line that runs the search, then "still
// searching" or the first five results with their publishers. A tap on the veil asks to close it.
class SearchSuggestions : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxResults = 5;
    static constexpr int kMaxHeight = 350;

    explicit SearchSuggestions(QWidget* parent = nullptr);

    // Shows the panel for the trimmed text `query`.
    void showFor(const QString& query, bool isSearching, const QList<QJsonObject>& results);

    QString searchLineText() const;
    bool showsProgress() const { return _showsProgress; }
    QString statusText() const;  // "กำลังค้นหา..." while the first page loads, else empty
    QString headingText() const; // the results' heading, empty without results
    int resultCount() const { return static_cast<int>(_titles.size()); }
    QString resultTitle(int index) const;
    QString resultPublisher(int index) const;
    QWidget* searchLine() const { return _searchLine; }
    QWidget* resultLine(int index) const { return _lines.value(index); }
    QWidget* card() const { return _card; }
    QScrollArea* scrollArea() const { return _scroll; }

signals:
    void veilTapped();
    void searchChosen(const QString& query);
    void resultChosen(const QJsonObject& book);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* _card = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _list = nullptr;
    QWidget* _searchLine = nullptr;
    QLabel* _searchText = nullptr;
    QWidget* _trailing = nullptr;
    QLabel* _status = nullptr;
    QLabel* _heading = nullptr;
    QList<QWidget*> _lines;
    QList<QLabel*> _titles;
    QList<QLabel*> _publishers;
    QStringList _fullTitles;
    QString _query;
    bool _showsProgress = false;
};

} // namespace lumaret

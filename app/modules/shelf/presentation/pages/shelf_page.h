#pragma once

#include "platform/navigation/back_request_handler.h"

#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lumaret {

class BannerSlider;
class BookGrid;
class DigitalBooksShelf;
class MainBottomNavigationBar;
class SearchSuggestions;
class ShelfController;

// The home screen: the brand line with the search box and the language button, then by mode the
// search results, a section's full list, or the sections (banner, digital books, best sellers, the
// catalogue grid), and the suggestion panel while the search box has the focus. A view of the
// registered ShelfController; its texts follow the UI language.
class ShelfPage : public QWidget, public BackRequestHandler {
    Q_OBJECT
public:
    enum class Mode { Search, SeeAll, Sections };

    explicit ShelfPage(QWidget* parent = nullptr);
    ~ShelfPage() override;

    // Wider than 600: 4 grid columns, 180 px best-seller cards and the large banner.
    bool isWide() const { return width() > 600; }
    // Search wins over see-all, see-all over the sections.
    Mode mode() const { return _mode; }
    // A back request (the navigation service asks): in see-all mode it returns to the sections and
    // the page stays (true); otherwise the page is left as usual (false).
    bool handleBackRequest() override;

    QLineEdit* searchField() const { return _searchField; }
    QToolButton* trailingButton() const { return _trailing; }
    QPushButton* languageButton() const { return _language; }
    QScrollArea* scrollArea() const { return _scroll; }
    SearchSuggestions* suggestions() const { return _suggestions; }
    // What the body shows now (null when the mode or the state does not show it).
    QLabel* modeTitle() const { return _modeTitle; }
    BookGrid* resultsGrid() const;
    BookGrid* catalogueGrid() const;
    BannerSlider* banner() const;
    DigitalBooksShelf* digitalStrip() const;
    QWidget* bestSellerStrip() const { return _bestStrip; }
    // Every best-seller card, built now where it has not come into view yet.
    QList<QWidget*> bestSellerCards() const;
    QLabel* bestSellerEmpty() const { return _bestEmpty; }
    QList<QWidget*> loadingBoxes() const { return _loadingBoxes; }
    QPushButton* seeAllLink(int section) const { return _seeAllLinks.value(section); }
    QToolButton* seeAllBack() const;
    QWidget* loadMoreRing() const { return _loadMoreRing; }
    MainBottomNavigationBar* bar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar(QVBoxLayout* column);
    void applyMode();
    void rebuildBody();
    void buildSearch(QVBoxLayout* body);
    void buildSeeAll(QVBoxLayout* body);
    void buildSections(QVBoxLayout* body);
    void fillDigital();
    void fillBestSellers();
    void fillCatalogue();
    // A header whose title is asked for again at every language switch.
    QWidget* sectionHeader(const std::function<QString()>& title, const QString& icon,
                           std::function<void()> onTapSeeAll);
    QString searchTitle() const;
    void showSearchResults();
    QWidget* loadingBox();
    void updateTrailing();
    void updateSuggestions();
    void retranslate();
    void clearSlot(QWidget* slot);

    // The page may outlive its route's controller by a turn of the event loop (it is deleted
    // later); nothing runs on a controller that went.
    QPointer<ShelfController> _controller;
    Mode _mode = Mode::Sections;
    bool _builtWide = false;
    QLabel* _brand = nullptr;
    QLineEdit* _searchField = nullptr;
    QToolButton* _trailing = nullptr;
    QPushButton* _language = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    SearchSuggestions* _suggestions = nullptr;
    MainBottomNavigationBar* _bar = nullptr;

    QPointer<QLabel> _modeTitle;
    QPointer<QWidget> _resultsGrid;
    QPointer<QWidget> _catalogueGrid;
    QPointer<QWidget> _banner;
    QPointer<QWidget> _digitalStrip;
    QPointer<QWidget> _bestStrip;
    QPointer<QLabel> _bestEmpty;
    QList<QWidget*> _loadingBoxes;
    QList<QPushButton*> _seeAllLinks;
    QPointer<QWidget> _seeAllBack;
    QPointer<QWidget> _loadMoreRing;
    // What a language switch re-texts in the body built now.
    QList<std::function<void()>> _retexts;
    QPointer<QWidget> _digitalSlot;
    QPointer<QWidget> _bestSlot;
    QPointer<QWidget> _catalogueSlot;
};

} // namespace lumaret

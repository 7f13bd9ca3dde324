#pragma once

#include "platform/navigation/snackbar_options.h"

#include <QFrame>

class QLabel;

namespace lumaret {

// The box of one snack bar: the title in bold above the message, on the snack bar's colour with
// rounded corners. NavigationService places it at the top or bottom of the root window.
class SnackbarView : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMargin = 12;
    static constexpr int kMaxWidth = 720;
    static constexpr int kIconSize = 24;

    SnackbarView(const SnackbarOptions& options, QWidget* parent);

    const SnackbarOptions& options() const { return _options; }
    QString title() const;
    QString message() const;
    QLabel* icon() const { return _icon; } // null without an icon
    // Sets its geometry inside a parent of the given size: at the top or bottom as asked, moved
    // clear of every shown widget of the parent marked with keepClear (a screen's bottom bar, the
    // button the user just pressed).
    void place(const QSize& area);
    // Marks `widget` as one that snack bars never cover.
    static void keepClear(QWidget* widget);
    static constexpr const char* kKeepClearProperty = "lumaretSnackbarKeepsClear";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor opaqueBackground() const;
    SnackbarOptions _options;
    QLabel* _title;
    QLabel* _message;
    QLabel* _icon = nullptr;
};

} // namespace lumaret

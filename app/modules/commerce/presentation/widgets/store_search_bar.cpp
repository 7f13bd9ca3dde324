/*
 * Builds the search bar as one styled row: a search icon label, a stretching line edit, then the
 * microphone and QR buttons. Heights, radius, font size and icon sizes all come from the wide
 * flag. The children's signals are forwarded to the bar's own signals, so callers connect only to
 * the bar. retranslate sets the placeholder and runs last in the constructor, after the field
 * exists.
 */
#include "modules/commerce/presentation/widgets/store_search_bar.h"

#include "core/localization/tr_key.h"
#include "modules/commerce/presentation/widgets/shop_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace lumaret {

StoreSearchBar::StoreSearchBar(bool wide, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storeSearchBar"));
    // Without this attribute a plain QWidget does not paint the #storeSearchBar background and
    // radius from the style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#storeSearchBar { background: #F3F4F6; border-radius: %1px; }"
                                 "QLineEdit { background: transparent; border: none; font-size: %2px; }"
                                 "QToolButton { border: none; background: transparent; }")
                      .arg(wide ? 28 : 22)
                      .arg(wide ? 17 : 15));
    setFixedHeight(wide ? 56 : 44);
    const int iconSize = wide ? 26 : 22;
    const QColor grey(0x75, 0x75, 0x75);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 10, 0);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(ShopIcon::make(QStringLiteral("search"), grey, iconSize).pixmap(iconSize, iconSize));
    row->addWidget(icon);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("searchField"));
    // A stretch of 1 lets the field take all the width that the icon and buttons leave.
    row->addWidget(_field, 1);
    _mic = new QToolButton(this);
    _mic->setObjectName(QStringLiteral("micButton"));
    _mic->setIcon(ShopIcon::make(QStringLiteral("mic"), grey, iconSize));
    _mic->setIconSize(QSize(iconSize, iconSize));
    _mic->setCursor(Qt::PointingHandCursor);
    row->addWidget(_mic);
    _qr = new QToolButton(this);
    _qr->setObjectName(QStringLiteral("qrButton"));
    _qr->setIcon(ShopIcon::make(QStringLiteral("qr"), grey, iconSize));
    _qr->setIconSize(QSize(iconSize, iconSize));
    _qr->setCursor(Qt::PointingHandCursor);
    row->addWidget(_qr);

    // textEdited fires only for user edits, not for setText, so the owner's own updates do not
    // come back as edits.
    connect(_field, &QLineEdit::textEdited, this, &StoreSearchBar::textEdited);
    connect(_field, &QLineEdit::returnPressed, this, &StoreSearchBar::submitted);
    connect(_mic, &QToolButton::clicked, this, &StoreSearchBar::micPressed);
    connect(_qr, &QToolButton::clicked, this, &StoreSearchBar::qrPressed);
    retranslate();
}

void StoreSearchBar::setText(const QString& text) {
    if (_field->text() != text)
        _field->setText(text);
}

void StoreSearchBar::retranslate() {
    // The hint is looked up again on every call, so calling retranslate after a language change
    // refreshes it.
    _field->setPlaceholderText(trKey(QStringLiteral("search_hint")));
}

} // namespace lumaret

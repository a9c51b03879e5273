// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinMessageBox.h"

#include "core/TextTable.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

using vexa::SkinBitmap;

namespace {

// Rectangles in box coordinates: a lone message fills the 50-pixel band from y 50 to 100, and with
// a second line the message takes the top half (50 to 75) and the second line the bottom half (75
// to 100).
const QRect kIconRect(13, 47, 56, 56);
const QRect kMessageAlone(83, 50, 268, 50);
const QRect kMessageFirst(83, 50, 268, 25);
const QRect kSecondRect(83, 75, 268, 25);
// Buttons are 80 by 30 at y 126. The OK button's centre is 142 + 40 = 182, half of the 364-pixel
// width; Yes (centre 102) and No (centre 262) sit 80 pixels on either side of it.
constexpr int kButtonTop = 126;
constexpr QSize kButtonSize(80, 30);
constexpr int kOkLeft = 142;
constexpr int kYesLeft = 62;
constexpr int kNoLeft = 222;

} // namespace

QString SkinMessageBox::windowTitleText() { return QStringLiteral("Brelvin Message Box"); }

// The owner is held in a QPointer, so it reads as null once the owner has been deleted and every
// use below checks it first.
SkinMessageBox::SkinMessageBox(QWidget *owner, int lang)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint, SkinBitmap::MessageBoxBackground),
      m_owner(owner), m_lang(lang)
{
    setWindowTitle(windowTitleText());
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_OpaquePaintEvent);

    // The icon is a focusless, textless button; its bitmap is loaded in arrange() from
    // iconBitmap().
    m_icon = new SkinButton(this, kIconId);
    m_icon->setFocusPolicy(Qt::NoFocus);
    m_icon->setText(QString());
    m_icon->setGeometry(kIconRect);

    const QFont font1 = vexa::mainWindowFont(1, lang);
    const QFont font2 = vexa::mainWindowFont(2, lang);
    // Each text button ends the dialog with its own id, so clicking Yes makes exec() return 6. All
    // start hidden; arrange() decides which are shown.
    auto makeButton = [&](int id) {
        auto *button = vexa::makeTextButton(this, id, QString(), lang);
        button->hide();
        connect(button, &QAbstractButton::clicked, this, [this, id] { done(id); });
        return button;
    };
    m_yes = makeButton(kIdYes);
    m_no = makeButton(kIdNo);
    m_ok = makeButton(kIdOk);

    m_message = new SkinLabel(this);
    m_message->setTextColor(QColor(18, 178, 209));
    m_message->setBackgroundColor(QColor(38, 38, 38));
    m_message->setFont(font2);
    dragByLabel(m_message);
    m_second = new SkinLabel(this);
    m_second->setTextColor(QColor(145, 152, 162));
    m_second->setBackgroundColor(QColor(29, 33, 39));
    m_second->setTextFormat(Qt::AlignCenter);
    m_second->setFont(font1);
    dragByLabel(m_second);
}

SkinMessageBox::~SkinMessageBox()
{
    // The owner is re-enabled only if exec() was called, the flag allows it and the owner still
    // exists; a box that never ran leaves the owner alone.
    if (m_ran && m_enableOwnerAtEnd && m_owner)
        m_owner->setEnabled(true);
}

SkinButton *SkinMessageBox::button(int id) const
{
    switch (id) {
    case kIdOk:
        return m_ok;
    case kIdYes:
        return m_yes;
    case kIdNo:
        return m_no;
    case kIconId:
        return m_icon;
    default:
        return nullptr;
    }
}

void SkinMessageBox::setWithoutButtons(bool without)
{
    m_withoutButtons = without;
    setBackground(without ? SkinBitmap::NoticeBoxBackground : SkinBitmap::MessageBoxBackground);
}

SkinBitmap SkinMessageBox::iconBitmap() const
{
    // An icon kind other than -1 overrides the box kind, e.g. setIconKind(48) on a Yes/No box
    // shows the warning icon. Any value other than 4 or 48, including OK/Cancel and an unset kind,
    // gives the information icon.
    const int by = m_iconKind != -1 ? m_iconKind : m_kind;
    if (by == kKindYesNo)
        return SkinBitmap::QuestionIcon;
    if (by == kKindWarning)
        return SkinBitmap::WarningIcon;
    return SkinBitmap::InformationIcon;
}

bool SkinMessageBox::hasButton(int id) const
{
    if (m_withoutButtons)
        return false;
    // OK appears only on warning and information boxes. Yes and No appear on OK/Cancel and Yes/No
    // boxes, or on any kind once their custom text is set. No button appears when the box is set
    // to have none.
    const bool choice = m_kind == kKindOkCancel || m_kind == kKindYesNo;
    switch (id) {
    case kIdOk:
        return m_kind == kKindWarning || m_kind == kKindInformation;
    case kIdYes:
        return !m_yesText.isEmpty() || choice;
    case kIdNo:
        return !m_noText.isEmpty() || choice;
    default:
        return false;
    }
}

QString SkinMessageBox::buttonText(int id) const
{
    using vexa::Txt;
    switch (id) {
    case kIdOk:
        return vexa::text(Txt::Ok, m_lang);
    case kIdYes:
        if (!m_yesText.isEmpty())
            return m_yesText;
        // On an OK/Cancel box the Yes and No buttons are labelled OK and Cancel but still end the
        // box with 6 and 7.
        return vexa::text(m_kind == kKindOkCancel ? Txt::Ok : Txt::Yes, m_lang);
    case kIdNo:
        if (!m_noText.isEmpty())
            return m_noText;
        return vexa::text(m_kind == kKindOkCancel ? Txt::Cancel : Txt::No, m_lang);
    default:
        return {};
    }
}

void SkinMessageBox::arrange()
{
    // Without buttons the box is 139 pixels tall instead of 168.
    const int boxHeight = m_withoutButtons ? kHeightWithoutButtons : kHeight;
    QRect place;
    // Left -1 centres the box on a 1024 by 700 layout area whose top-left is the owner window's
    // frame corner, or on the primary screen when there is no owner. The offset is (512 - 182, 350
    // - 84) = (330, 266), computed from the full height 168 in both cases. With neither an owner
    // nor a screen, the origin stays at (0, 0).
    if (m_placement.left() == -1) {
        QPoint origin;
        if (m_owner) {
            origin = m_owner->window()->frameGeometry().topLeft();
        } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            origin = area.center() - QPoint(kOwnerWidth / 2, kOwnerHeight / 2);
        }
        place = QRect(origin.x() + kOwnerWidth / 2 - kWidth / 2, origin.y() + kOwnerHeight / 2 - kHeight / 2, kWidth,
                      boxHeight);
    } else {
        place = m_placement;
    }
    setGeometry(place);

    m_icon->loadSkinBitmap(iconBitmap());
    m_icon->setGeometry(kIconRect);

    // Geometry, text and visibility are recomputed on every arrange, so changes to the kind or the
    // texts made between showings take effect.
    const std::pair<SkinButton *, int> buttons[] = {{m_ok, kOkLeft}, {m_yes, kYesLeft}, {m_no, kNoLeft}};
    for (const auto &[button, left] : buttons) {
        button->setGeometry(QRect(QPoint(left, kButtonTop), kButtonSize));
        button->setText(buttonText(button->id()));
        button->setVisible(hasButton(button->id()));
    }

    m_message->setTextFormat((m_centredText ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    m_message->setGeometry(m_secondText.isEmpty() ? kMessageAlone : kMessageFirst);
    m_message->setText(m_text);
    m_message->setVisible(!m_text.isEmpty());
    m_second->setGeometry(kSecondRect);
    m_second->setText(m_secondText);
    m_second->setVisible(!m_secondText.isEmpty());
}

int SkinMessageBox::exec()
{
    // m_ran is set before the early return. A box with no kind returns 2 at once, without
    // disabling the owner or being shown.
    m_ran = true;
    if (m_kind == kKindNotSet)
        return kIdCancel;
    if (m_owner)
        m_owner->setEnabled(false);
    arrange();
    // winId() creates the native window so that windowHandle() is non-null for the
    // transient-parent call below.
    winId();
    // Ties the box to the owner's top-level window for the window system, which normally keeps it
    // stacked above that window.
    if (m_owner && m_owner->window()->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->window()->windowHandle());
    return QDialog::exec();
}

void SkinMessageBox::closeFromOutside()
{
    // The box is hidden before done() ends the event loop with 2.
    hide();
    done(kIdCancel);
}

void SkinMessageBox::showEvent(QShowEvent *event)
{
    // Shown again (e.g. after being hidden from outside): the owner stays disabled and the box
    // goes back to its place.
    if (m_owner)
        m_owner->setEnabled(false);
    arrange();
    QDialog::showEvent(event);
    // As a dialog does, the first shown button takes the keyboard (Space presses it).
    for (SkinButton *button : {m_ok, m_yes, m_no}) {
        // Order OK, Yes, No: the first button that arrange() left shown takes focus.
        if (!button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void SkinMessageBox::keyPressEvent(QKeyEvent *event)
{
    // The key is accepted up front. A box without buttons swallows every key, including Escape;
    // unhandled keys in the switch are ignored again so they propagate.
    event->accept();
    if (m_withoutButtons)
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        done(kIdCancel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends only a warning box, with 1; on every other kind, including information boxes
        // that show an OK button, Enter is swallowed.
        if (m_kind == kKindWarning)
            done(kIdOk);
        return;
    default:
        event->ignore();
        return;
    }
}

void SkinMessageBox::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A close while visible, e.g. from the window system, ends the box with 2; the close event is
    // accepted either way.
    if (isVisible())
        done(kIdCancel);
}

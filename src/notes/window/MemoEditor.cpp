// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/window/MemoEditor.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/MsgBox.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QKeyEvent>
#include <QWindow>

using namespace vexa;

namespace {

// Geometry inside the fixed 340 by 347 window: the title strip across the top, the edit box below
// it, and save to the left of close on the bottom row.
const QRect kTitleRect(28, 5, 310, 20);
const QRect kEditRect(5, 31, 330, 280);
const QRect kSaveRect(50, 314, 80, 30);
const QRect kCloseRect(210, 314, 80, 30);
constexpr QRgb kTitleText = qRgb(153, 153, 153);
constexpr QRgb kTitleBack = qRgb(71, 71, 71);
constexpr QRgb kEditBack = qRgb(38, 38, 38);
// The layout tables give the main window this size in every layout; the window is centred on
// it rather than on the owner's real size.
constexpr int kOwnerWidth = 1024;
constexpr int kOwnerHeight = 700;

} // namespace

MemoEditor::MemoEditor(QWidget *owner, int language, int layout, const QString &startText, Saver saver)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint, SkinBitmap::MemoEditorBackground),
      m_owner(owner), m_language(language), m_layout(layout), m_saver(std::move(saver))
{
    // The owner is disabled for as long as the editor lives and is re-enabled in done() and again
    // in the destructor. Because m_owner is a QPointer, both steps are skipped when the main
    // window has already been destroyed.
    if (m_owner)
        m_owner->setEnabled(false);
    // No parent object: disabling the main window must not disable the editor with it.
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(text(Txt::Memo, language));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QFont font1 = mainWindowFont(1, language);

    m_title = new SkinLabel(this);
    m_title->setGeometry(kTitleRect);
    m_title->setTextColor(QColor(kTitleText));
    m_title->setBackgroundColor(QColor(kTitleBack));
    m_title->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setFont(font1);
    dragByLabel(m_title);

    m_edit = new SkinEdit(this, kEditId);
    m_edit->setGeometry(kEditRect);
    m_edit->setEditText(startText);
    m_edit->setTextColor(Qt::white);
    m_edit->setEditBackground(QColor(kEditBack));
    m_edit->setEditFont(false, kEditFontHeight);
    // The length is counted from the starting text before the title is first shown, so the count
    // is right from the start. Afterwards recount keeps it in step with every change.
    m_length = memo::byteLength(startText);
    showTitle();
    connect(m_edit, &SkinEdit::textChanged, this, &MemoEditor::recount);
    connect(m_edit, &SkinEdit::limitReached, this, &MemoEditor::onLineLimit);

    auto makeButton = [&](int id, const QRect &rect, Txt caption) {
        auto *button = makeTextButton(this, id, text(caption, language), language);
        button->setGeometry(rect);
        return button;
    };
    // Close is wired to reject, so it ends the dialog without ever calling the saver.
    m_close = makeButton(kCloseId, kCloseRect, Txt::Cancel);
    m_save = makeButton(kSaveId, kSaveRect, Txt::Ok);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_save, &QAbstractButton::clicked, this, &MemoEditor::save);
}

QString MemoEditor::titleText() const
{
    // The title is the memo word followed by m_length against memo::kLimit. With 37 bytes typed,
    // the suffix reads "  (37/" followed by the limit and ")".
    return text(Txt::Memo, m_language) + u"  (%1/%2)"_qs.arg(m_length).arg(memo::kLimit);
}

void MemoEditor::showTitle()
{
    m_title->setText(titleText());
}

void MemoEditor::recount()
{
    m_length = memo::byteLength(m_edit->editText());
    showTitle();
    // warnAfterChange decides from the new length and the shared warning state whether a warning
    // is due. The open flag is cleared only once warn has returned.
    if (!memo::warnAfterChange(m_length, m_warning))
        return;
    warn(QString::number(memo::kLimit) + text(Txt::CharacterLimited, m_language));
    m_warning.open = false;
}

void MemoEditor::onLineLimit()
{
    // Uses the same warning state as recount, together with the current byte length, to decide
    // whether this refusal is worth a message.
    if (!memo::warnAtLineLimit(m_length, m_warning))
        return;
    // The box shows this many lines and does not scroll; the edit refused what needs more.
    warn(QString::number(memo::kVisibleLines) + extraText(ExtraTxt::MemoLineLimit, m_language));
}

void MemoEditor::warn(const QString &message)
{
    // The editor is disabled while the message box is up and enabled again afterwards. Focus is
    // then handed back to the inner edit so typing carries on in the memo.
    setEnabled(false);
    messageBox(this, m_language, SkinMessageBox::kKindWarning, message, false, false);
    setEnabled(true);
    m_edit->innerEdit()->setFocus(Qt::OtherFocusReason);
}

void MemoEditor::save()
{
    // An over-limit memo is refused here: the editor warns and stays open, so nothing reaches the
    // saver.
    if (m_length > memo::kLimit) {
        warn(QString::number(memo::kLimit) + text(Txt::CharacterLimited, m_language));
        return;
    }
    // The saver receives memo::storedForm of the text, not the text as typed. Its bool result is
    // ignored and the dialog accepts either way, including when there is no saver.
    if (m_saver)
        m_saver(memo::storedForm(m_edit->editText()));
    accept();
}

MemoEditor::~MemoEditor()
{
    if (m_owner)
        m_owner->setEnabled(true);
}

void MemoEditor::done(int result)
{
    // Re-enables the main window as soon as the dialog closes rather than only when the object is
    // destroyed. The destructor doing it again changes nothing.
    QDialog::done(result);
    if (m_owner)
        m_owner->setEnabled(true);
}

int MemoEditor::exec()
{
    // winId() creates the native window so that windowHandle() is not null before exec shows it.
    // The transient parent then ties the editor to the main window's native window, since the
    // editor has no parent widget.
    winId();
    if (m_owner && m_owner->window()->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->window()->windowHandle());
    return QDialog::exec();
}

void MemoEditor::showEvent(QShowEvent *event)
{
    if (m_owner) {
        // Centres on the nominal 1024 by 700 owner: (1024-340)/2 = 342 and (700-347)/2 = 176 with
        // integer division. The editor therefore appears at the owner's top-left plus (342, 176).
        const QPoint origin = m_owner->window()->geometry().topLeft();
        move(origin.x() + (kOwnerWidth - kWidth) / 2, origin.y() + (kOwnerHeight - kHeight) / 2);
    }
    QDialog::showEvent(event);
    // Focus is set after the base showEvent, so the memo box takes keys as soon as the window
    // appears.
    m_edit->innerEdit()->setFocus(Qt::OtherFocusReason);
}

void MemoEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape and Enter are consumed here, and QDialog::keyPressEvent is never called, so QDialog's
    // own Escape and default-button handling does not run. Only other keys are ignored and passed
    // on.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Escape:
        return; // the memo stays open until a button ends it
    case Qt::Key_Return:
    case Qt::Key_Enter:
        reject(); // where the edit box does not take Enter, it is the close button's
        return;
    default:
        event->ignore();
        return;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinEdit.h"

#include "skin/SkinStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>

SkinEdit::SkinEdit(QWidget *parent, int id) : QWidget(parent), m_id(id)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font = vexa::fontFromCellHeight({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}, 12, false);
    recreateInnerEdit(EditStyles(MultiLine | WantReturn));
}

QString SkinEdit::editText() const
{
    // Reads whichever edit sits in m_inner; the QPointer is null before the first
    // recreateInnerEdit, and then the result is an empty string.
    if (auto *multi = qobject_cast<QTextEdit *>(m_inner))
        return multi->toPlainText();
    if (auto *single = qobject_cast<QLineEdit *>(m_inner))
        return single->text();
    return {};
}

void SkinEdit::setEditText(const QString &text)
{
    // While m_reverting is set, onInnerChanged returns at once, so text loaded this way emits no
    // textChanged and skips the overflow check and rollback.
    m_reverting = true;
    if (auto *multi = qobject_cast<QTextEdit *>(m_inner))
        multi->setPlainText(text);
    else if (auto *single = qobject_cast<QLineEdit *>(m_inner))
        single->setText(text);
    m_reverting = false;
    // Re-reads the text rather than copying the argument, so the rollback baseline is what the
    // inner edit really holds; the remembered cursor goes to its end.
    m_lastText = editText();
    m_lastCursor = int(m_lastText.size());
}

void SkinEdit::recreateInnerEdit(EditStyles styles)
{
    // The text must be read before the old edit is deleted; on the first call there is no edit, so
    // the new one starts empty.
    const QString text = m_inner ? editText() : QString();
    delete m_inner;
    m_styles = styles;
    if (styles & MultiLine) {
        auto *edit = new QTextEdit(this);
        edit->setAcceptRichText(false);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode((styles & AutoHScroll) ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
        edit->setReadOnly(styles & ReadOnly);
        edit->document()->setDocumentMargin(1);
        connect(edit, &QTextEdit::textChanged, this, &SkinEdit::onInnerChanged);
        edit->viewport()->installEventFilter(this);
        m_inner = edit;
    } else {
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setReadOnly(styles & ReadOnly);
        edit->setMaxLength(m_textLimit);
        connect(edit, &QLineEdit::textChanged, this, &SkinEdit::onInnerChanged);
        m_inner = edit;
    }
    m_inner->setObjectName(QString::number(kInnerId));
    m_inner->installEventFilter(this);
    // Goes through setEditText so the carried-over text becomes the new rollback baseline without
    // a change signal; applyLook and placeInner then give the new edit the stored font, colours,
    // alignment and geometry.
    setEditText(text);
    applyLook();
    placeInner();
    m_inner->show();
}

void SkinEdit::setAlignment(int alignment)
{
    // Both bits are cleared first, so any value other than 1 or 2 means left.
    m_styles &= ~EditStyles(Centre | Right);
    if (alignment == 1)
        m_styles |= Centre;
    else if (alignment == 2)
        m_styles |= Right;
    applyLook();
}

void SkinEdit::setEditFont(bool bold, int height)
{
    m_font = vexa::fontFromCellHeight({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                       QStringLiteral("Noto Sans CJK KR")},
                                      height, bold);
    applyLook();
}

void SkinEdit::setEditBackground(const QColor &color)
{
    m_background = color;
    applyLook();
    update();
}

void SkinEdit::setTextColor(const QColor &color)
{
    m_textColor = color;
    applyLook();
}

void SkinEdit::setBorderColors(const QColor &light, const QColor &dark)
{
    m_light = light;
    m_dark = dark;
    update();
}

void SkinEdit::setBorderWidth(int width)
{
    m_borderWidth = std::max(0, width);
    placeInner();
    update();
}

void SkinEdit::setTextLimit(int characters)
{
    // At least one character. Only a single-line edit enforces this itself, through its maximum
    // length; a multi-line edit relies on overflows() to reject longer text.
    m_textLimit = std::max(1, characters);
    if (auto *single = qobject_cast<QLineEdit *>(m_inner))
        single->setMaxLength(m_textLimit);
}

void SkinEdit::applyLook()
{
    if (!m_inner)
        return;
    // Base and Window both take the background, so the edit fills with it whichever role its style
    // paints; autofill makes the inner widget paint it over the outer one.
    QPalette pal = m_inner->palette();
    for (auto role : {QPalette::Base, QPalette::Window})
        pal.setColor(role, m_background);
    pal.setColor(QPalette::Text, m_textColor);
    pal.setColor(QPalette::WindowText, m_textColor);
    m_inner->setPalette(pal);
    m_inner->setAutoFillBackground(true);
    m_inner->setFont(m_font);
    // Centre is tested first, so it wins if both bits are set.
    const Qt::Alignment horizontal = (m_styles & Centre)  ? Qt::AlignHCenter
                                     : (m_styles & Right) ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    if (auto *multi = qobject_cast<QTextEdit *>(m_inner)) {
        // A text edit draws on its viewport, which has its own palette, and its document keeps a
        // separate default font, so both are updated too.
        multi->viewport()->setPalette(pal);
        multi->viewport()->setAutoFillBackground(true);
        QTextOption option = multi->document()->defaultTextOption();
        option.setAlignment(horizontal);
        multi->document()->setDefaultTextOption(option);
        multi->document()->setDefaultFont(m_font);
    } else if (auto *single = qobject_cast<QLineEdit *>(m_inner)) {
        single->setAlignment(horizontal | Qt::AlignVCenter);
    }
}

void SkinEdit::placeInner()
{
    // While the outer widget is 9 pixels or less either way the inner edit stays where it was;
    // resizeEvent calls this again later.
    if (!m_inner || width() <= 9 || height() <= 9)
        return;
    const int b = m_borderWidth;
    // The inner edit sits inside the border with 2 extra pixels at the top; e.g. width 100, height
    // 24, border 1 gives a 98 by 20 rectangle at (1, 3).
    m_inner->setGeometry(b, b + 2, std::max(0, width() - 2 * b), std::max(0, height() - 2 * b - 2));
}

bool SkinEdit::overflows() const
{
    if (int(editText().size()) > m_textLimit)
        return true;
    const auto *multi = qobject_cast<const QTextEdit *>(m_inner);
    // A single-line edit, or a multi-line edit that may scroll vertically, can only be too long,
    // never too tall.
    if (!multi || (m_styles & AutoVScroll))
        return false;
    // Compares the laid-out document height with the visible height; e.g. text laid out 44 pixels
    // high in a 40-pixel viewport overflows.
    const qreal used = multi->document()->documentLayout()->documentSize().height();
    return used > multi->viewport()->height();
}

void SkinEdit::onInnerChanged()
{
    if (m_reverting)
        return;
    if (overflows()) {
        // The edit refuses what does not fit, as a full edit control does.
        m_reverting = true;
        // Only a multi-line edit is rolled back: the last accepted text returns, and the cursor
        // goes back to where it was before the key, clamped to the restored text's length.
        if (auto *multi = qobject_cast<QTextEdit *>(m_inner)) {
            multi->setPlainText(m_lastText);
            QTextCursor cursor = multi->textCursor();
            cursor.setPosition(std::clamp(m_lastCursor, 0, int(m_lastText.size())));
            multi->setTextCursor(cursor);
        }
        m_reverting = false;
        emit limitReached(m_id);
        return;
    }
    // Accepted text and its cursor become the baseline for the next rollback.
    m_lastText = editText();
    if (auto *multi = qobject_cast<QTextEdit *>(m_inner))
        m_lastCursor = multi->textCursor().position();
    emit textChanged(m_id);
}

bool SkinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_inner) {
        switch (event->type()) {
        case QEvent::FocusIn:
            emit focusIn(m_id);
            break;
        case QEvent::FocusOut:
            emit focusOut(m_id);
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *single = qobject_cast<QLineEdit *>(m_inner);
            // A full single-line edit drops a typed printable character without changing its text,
            // so no textChanged follows; this reports the refusal instead. With a selection the
            // key would replace text, so it is not reported.
            if (single && !single->isReadOnly() && !key->text().isEmpty() && key->text().at(0).isPrint() &&
                !single->hasSelectedText() && single->text().size() >= single->maxLength())
                emit limitReached(m_id);
            if (auto *multi = qobject_cast<QTextEdit *>(m_inner))
                m_lastCursor = multi->textCursor().position();
            break;
        }
        default:
            break;
        }
    }
    // The event is passed on, so the inner edit still handles it.
    return QWidget::eventFilter(watched, event);
}

void SkinEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    QRect frame = rect();
    // One ring per border pixel, light on top and left, dark on bottom and right, each one pixel
    // inside the last; it stops once the rectangle gets too small, e.g. border 3 on a 4 by 4
    // widget draws two rings.
    for (int i = 0; i < m_borderWidth && frame.width() > 1 && frame.height() > 1; ++i) {
        painter.setPen(m_light);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(m_dark);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
        frame.adjust(1, 1, -1, -1);
    }
}

void SkinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeInner();
}

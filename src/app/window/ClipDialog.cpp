// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/ClipDialog.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "skin/SkinButton.h"
#include "skin/SkinLabel.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <functional>

using namespace vexa;

namespace {

// Row r's caption and value sit at y = 48 + 32r, so the last row, 5, is at 208, above the note at
// 240 and the buttons at 274.
constexpr int kRows = 6;
constexpr int kTop = 48;
constexpr int kRowStep = 32;
const QRect kCaption(16, 0, 150, 26);
const QRect kValue(170, 0, 178, 26);
const QRect kTitle(16, 10, 332, 26);
const QRect kNote(16, 240, 332, 22);
const QRect kExportRect(94, 274, 80, 30);
const QRect kCancelRect(190, 274, 80, 30);

// A value that steps on when pressed; it takes the press, so it does not drag the window.
class ChoiceLabel : public SkinLabel
{
public:
    ChoiceLabel(QWidget *parent, std::function<void()> step) : SkinLabel(parent), m_step(std::move(step))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The press is accepted for every button so that it never reaches the dialog, whose free space
    // drags the window. Only the left button steps the value.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton)
            m_step();
    }

private:
    std::function<void()> m_step;
};

// Trailing dots are removed, so a menu text ending in "..." serves as a plain title.
QString withoutDots(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// Rows follow this order everywhere: kCaptions, m_values and the cases of stepChoice.
const ExtraTxt kCaptions[kRows] = {ExtraTxt::ClipLayout, ExtraTxt::ClipOverlay, ExtraTxt::ClipSpeed,
                                   ExtraTxt::ClipQuality, ExtraTxt::ClipGpx, ExtraTxt::ClipFindFaces};
// In the order of ClipLayout.
const ExtraTxt kLayouts[] = {ExtraTxt::ClipLayoutFront, ExtraTxt::ClipLayoutRear, ExtraTxt::ClipLayoutPip,
                             ExtraTxt::ClipLayoutSide, ExtraTxt::ClipLayoutGrid};

} // namespace

// An evidence package forces m_gpx on from the start.
ClipDialog::ClipDialog(QWidget *owner, int lang, const ClipOptions &options, bool gpx, bool evidence)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint), m_owner(owner), m_lang(lang), m_options(options),
      m_gpx(gpx || evidence), m_evidence(evidence)
{
    const ExtraTxt titleText = evidence ? ExtraTxt::MenuExportEvidence : ExtraTxt::MenuExportClip;
    setWindowTitle(extraText(titleText, lang));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    const QFont font = mainWindowFont(1, lang);
    auto *title = new SkinLabel(this);
    title->setGeometry(kTitle);
    title->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
    title->setTextColor(QColor(skin::kAccent));
    title->setBackgroundColor(QColor(skin::kPanel));
    title->setFont(mainWindowFont(2, lang));
    title->setText(withoutDots(extraText(titleText, lang)));
    // Captions and the title drag the window like free space does. The value labels take their
    // presses instead.
    dragByLabel(title);
    for (int row = 0; row < kRows; ++row) {
        auto *caption = new SkinLabel(this);
        caption->setGeometry(kCaption.translated(0, kTop + row * kRowStep));
        caption->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
        caption->setTextColor(QColor(skin::kText));
        caption->setBackgroundColor(QColor(skin::kPanel));
        caption->setFont(font);
        caption->setText(extraText(kCaptions[row], lang));
        dragByLabel(caption);
        // row is captured by value, so each label steps its own row.
        auto *value = new ChoiceLabel(this, [this, row] { stepChoice(row); });
        value->setGeometry(kValue.translated(0, kTop + row * kRowStep));
        value->setTextColor(QColor(skin::kAccent));
        value->setBackgroundColor(QColor(skin::kPanelDeep));
        value->setFont(font);
        m_values[row] = value;
    }
    // The face finder is a start, not a promise.
    auto *note = new SkinLabel(this);
    note->setGeometry(kNote);
    note->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
    note->setTextColor(QColor(skin::kText));
    note->setBackgroundColor(QColor(skin::kPanel));
    note->setFont(font);
    note->setText(extraText(ExtraTxt::ClipFacesMayMiss, lang));
    dragByLabel(note);
    SkinButton *ok = makeTextButton(this, kExportId, extraText(ExtraTxt::ClipExport, lang), lang);
    ok->setGeometry(kExportRect);
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    SkinButton *cancel = makeTextButton(this, kCancelId, text(Txt::Cancel, lang), lang);
    cancel->setGeometry(kCancelRect);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    showChoices();
}

QString ClipDialog::choiceText(int row) const
{
    // Rows outside 0..5 give an empty string.
    return row >= 0 && row < kRows ? m_values[row]->text() : QString();
}

void ClipDialog::stepChoice(int row)
{
    switch (row) {
    case 0:
        // The layout cycles through the five entries and wraps, so entry 4 (Grid) steps to 0
        // (Front). ClipLayout's values must keep kLayouts' order.
        m_options.layout = ClipLayout((int(m_options.layout) + 1) % std::size(kLayouts));
        break;
    case 1:
        m_options.overlay = !m_options.overlay;
        break;
    case 2: {
        // The speed moves to the next entry of kClipSpeeds. The last entry, or a speed not in the
        // list, wraps to the first.
        const auto *at = std::find(std::begin(kClipSpeeds), std::end(kClipSpeeds), m_options.speed);
        m_options.speed = at == std::end(kClipSpeeds) || at + 1 == std::end(kClipSpeeds) ? kClipSpeeds[0] : *(at + 1);
        break;
    }
    case 3:
        m_options.quality = m_options.quality == ClipQuality::High ? ClipQuality::Standard : ClipQuality::High;
        break;
    case 4:
        // For evidence, m_evidence keeps the result true, so the track cannot be turned off.
        m_gpx = !m_gpx || m_evidence;
        break;
    case 5:
        m_faces = !m_faces;
        break;
    // An unknown row changes nothing and does not redraw.
    default:
        return;
    }
    showChoices();
}

void ClipDialog::showChoices()
{
    const auto onOff = [this](bool on) { return extraText(on ? ExtraTxt::ClipOn : ExtraTxt::ClipOff, m_lang); };
    // The layout's value is used as an index into kLayouts.
    m_values[0]->setText(extraText(kLayouts[int(m_options.layout)], m_lang));
    m_values[1]->setText(onOff(m_options.overlay));
    // The speed is shown with an x after it: 2 reads "2x".
    m_values[2]->setText(QStringLiteral("%1x").arg(m_options.speed));
    m_values[3]->setText(extraText(m_options.quality == ClipQuality::High ? ExtraTxt::ClipQualityHigh
                                                                          : ExtraTxt::ClipQualityStandard,
                                   m_lang));
    m_values[4]->setText(onOff(m_gpx));
    m_values[5]->setText(onOff(m_faces));
}

void ClipDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter exports from anywhere in the dialog. Other keys, Esc among them, get QDialog's
    // handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        accept();
    else
        QDialog::keyPressEvent(event);
}

int ClipDialog::exec()
{
    // Placement happens on each exec, so an owner that has moved since construction is followed.
    centreOverOwner(this, m_owner);
    keepAboveOwner(this, m_owner);
    return QDialog::exec();
}

void ClipDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(skin::kPanel));
    // A one-pixel frame. adjusted(0, 0, -1, -1) keeps its right and bottom edges inside the
    // widget.
    painter.setPen(QColor(skin::kPanelLight));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

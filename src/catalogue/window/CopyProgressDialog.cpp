// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/window/CopyProgressDialog.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

namespace {

// Window pixels over the skin background. The bar is 256 px wide, so its filled part is 256 *
// permille / 1000: 250 permille fills 64 px.
const QRect kIconRect(13, 47, 56, 56);
const QRect kMessageRect(83, 50, 268, 25);
const QRect kProgressRect(83, 75, 268, 25);
const QRect kBarRect(89, 98, 256, 3); // inside the text well of the background
const QRect kCancelRect(142, 126, 80, 30);

} // namespace

// The window has no parent object. The owner is kept only as a QPointer, for centring and
// stacking, and input elsewhere is blocked by the application modality.
CopyProgressDialog::CopyProgressDialog(QWidget *owner, int lang)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint, vexa::SkinBitmap::LoadingWindowBackground),
      m_owner(owner)
{
    setWindowTitle(vexa::text(vexa::Txt::FileCopy, lang));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_icon = new SkinButton(this, 1000);
    m_icon->setGeometry(kIconRect);
    m_icon->setFocusPolicy(Qt::NoFocus);
    m_icon->setEnabled(false);
    m_icon->loadSkinBitmap(vexa::SkinBitmap::LoadingIcon);
    m_icon->setGeometry(kIconRect);

    const QColor back = vexa::fromColorRef(0x262626);
    m_message = new SkinLabel(this);
    m_message->setGeometry(kMessageRect);
    m_message->setTextColor(vexa::fromColorRef(0xD1B112));
    m_message->setBackgroundColor(back);
    m_message->setText(vexa::extraText(vexa::ExtraTxt::Copying, lang));
    m_progress = new SkinLabel(this);
    m_progress->setGeometry(kProgressRect);
    m_progress->setTextColor(QColor(vexa::skin::kText));
    m_progress->setBackgroundColor(back);

    m_cancel = vexa::makeTextButton(this, kCancelId, vexa::text(vexa::Txt::Cancel, lang), lang);
    m_cancel->setGeometry(kCancelRect);
    // Cancel goes through reject(), which only asks the copy to stop, so the window stays up until
    // the caller ends it.
    connect(m_cancel, &QAbstractButton::clicked, this, &CopyProgressDialog::reject);
}

int CopyProgressDialog::exec()
{
    // The window is placed over its owner before the modal loop starts.
    vexa::centreOverOwner(this, m_owner);
    vexa::keepAboveOwner(this, m_owner);
    return QDialog::exec();
}

void CopyProgressDialog::setMessage(const QString &text)
{
    m_message->setText(text);
}

void CopyProgressDialog::setProgress(qint64 done, qint64 total)
{
    // Example: done 512 MiB of total 2048 MiB gives 512000 / 2048 = 250 permille, shown as 25%
    // with both sizes. A total of 0 shows only the copied size and leaves the bar empty.
    const QLocale locale;
    const QString copied = locale.formattedDataSize(done, 1, QLocale::DataSizeTraditionalFormat);
    QString shown;
    int permille = 0;
    if (total > 0) {
        permille = int(std::clamp<qint64>(done * 1000 / total, 0, 1000));
        shown = QStringLiteral("%1%  (%2 / %3)")
                    .arg(permille / 10)
                    .arg(copied, locale.formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat));
    } else {
        shown = copied;
    }
    m_progress->setText(shown);
    // Only the thin bar area is repainted, and only when the permille changes, so frequent reports
    // with no visible change cost no painting.
    if (permille != m_permille) {
        m_permille = permille;
        update(kBarRect);
    }
}

void CopyProgressDialog::setShownProgress(int permille, const QString &text)
{
    m_progress->setText(text);
    // Out-of-range values from the caller are pinned to an empty or a full bar.
    permille = std::clamp(permille, 0, 1000);
    if (permille != m_permille) {
        m_permille = permille;
        update(kBarRect);
    }
}

QString CopyProgressDialog::progressText() const
{
    return m_progress->text();
}

// Only the first request counts. Cancel is disabled and the signal is emitted once; the window
// itself is not closed here.
void CopyProgressDialog::reject()
{
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    m_cancel->setEnabled(false);
    emit cancelRequested();
}

void CopyProgressDialog::showEvent(QShowEvent *event)
{
    // Centred again for a show that did not come through exec(); Cancel takes the focus.
    vexa::centreOverOwner(this, m_owner);
    QDialog::showEvent(event);
    m_cancel->setFocus(Qt::OtherFocusReason);
}

void CopyProgressDialog::paintEvent(QPaintEvent *event)
{
    // The background is painted first, then the bar's track, then the accent part in proportion to
    // m_permille.
    SkinWindow::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(kBarRect, QColor(vexa::skin::kPanelLight));
    painter.fillRect(
        QRect(kBarRect.topLeft(), QSize(kBarRect.width() * m_permille / 1000, kBarRect.height())),
        QColor(vexa::skin::kAccent));
}

// Every key is accepted, so QDialog's own Enter and Escape handling never runs; Escape is passed
// to reject() by hand.
void CopyProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels; Enter must not end the window by accident.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        reject();
}

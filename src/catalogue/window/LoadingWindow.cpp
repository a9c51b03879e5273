// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/window/LoadingWindow.h"

#include "core/TextTable.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

const QRect kIconRect(13, 47, 56, 56);
// The message alone takes both rows; once progress is shown it moves to the upper row and the
// count takes the lower.
const QRect kMessageAlone(83, 50, 268, 50);
const QRect kMessageFirst(83, 50, 268, 25);
const QRect kProgressRect(83, 75, 268, 25);
const QRect kOkRect(142, 126, 80, 30);

} // namespace

// m_loading starts true, so keys and closing are refused even before the load has begun.
LoadingWindow::LoadingWindow(QWidget *owner, int lang, Load load)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint, vexa::SkinBitmap::LoadingWindowBackground),
      m_owner(owner), m_lang(lang), m_load(std::move(load)), m_loading(true)
{
    setWindowTitle(vexa::text(vexa::Txt::RecFileLoading, lang));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_icon = new SkinButton(this, kIconId);
    m_icon->setGeometry(kIconRect);
    m_icon->setFocusPolicy(Qt::NoFocus);
    m_icon->setEnabled(false);
    setIcon(kIconLoading);

    const QColor textColour = vexa::fromColorRef(0xD1B112);
    const QColor back = vexa::fromColorRef(0x262626);
    m_message = new SkinLabel(this);
    m_message->setGeometry(kMessageAlone);
    m_message->setTextColor(textColour);
    m_message->setBackgroundColor(back);
    m_message->setText(vexa::text(vexa::Txt::RecFileLoading, lang));

    m_progress = new SkinLabel(this);
    m_progress->setGeometry(kProgressRect);
    m_progress->setTextColor(textColour);
    m_progress->setBackgroundColor(back);
    m_progress->hide();

    m_ok = vexa::makeTextButton(this, kOkId, vexa::text(vexa::Txt::Ok, lang), lang);
    m_ok->setGeometry(kOkRect);
    m_ok->hide();
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);

    // A single shot, started on the first show. The delay gives the event loop time to paint the
    // window before the load occupies the user-interface thread.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kStartDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &LoadingWindow::runLoad);
}

LoadingWindow::~LoadingWindow()
{
    // Restores the cursor if the window goes away with the wait cursor still set.
    restoreCursor();
}

int LoadingWindow::exec()
{
    // Set only once and only while loading, so each override is matched by exactly one restore in
    // restoreCursor().
    if (!m_waitCursor && m_loading) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    vexa::centreOverOwner(this, m_owner);
    vexa::keepAboveOwner(this, m_owner);
    return QDialog::exec();
}

QString LoadingWindow::messageText() const
{
    return m_message->text();
}

QString LoadingWindow::progressText() const
{
    // Empty until the first progress report shows the count.
    return m_progress->isHidden() ? QString() : m_progress->text();
}

void LoadingWindow::setIcon(vexa::SkinBitmap bitmap)
{
    m_iconBitmap = bitmap;
    m_icon->loadSkinBitmap(bitmap);
    m_icon->setGeometry(kIconRect);
}

void LoadingWindow::restoreCursor()
{
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void LoadingWindow::showEvent(QShowEvent *event)
{
    vexa::centreOverOwner(this, m_owner);
    QDialog::showEvent(event);
    // The load runs once; showing the window again does not start it again.
    if (!m_started) {
        m_started = true;
        m_timer.start();
    }
}

void LoadingWindow::reportProgress(int done, int total)
{
    if (!m_loading)
        return;
    // The first call always passes because the timer is not yet valid; later calls within 50 ms
    // are dropped. Example: calls at 0, 20, 40 and 60 ms update the text at 0 and 60 only.
    if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kProgressIntervalMs)
        return;
    m_sinceRepaint.start();
    // "3 / 10" when the total is known, "3" when it is 0.
    const QString count = total > 0 ? QStringLiteral("%1 / %2").arg(done).arg(total) : QString::number(done);
    m_progress->setText(count);
    if (m_progress->isHidden()) {
        m_message->setGeometry(kMessageFirst);
        m_progress->show();
    }
    // repaint() paints at once, because the load keeps the thread busy until it returns.
    if (isVisible())
        repaint();
    // The window has to be painted and kept answering the window system, but no command may
    // start in the middle of a load: input waits until the load is over (and is then
    // swallowed, see runLoad()).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void LoadingWindow::runLoad()
{
    m_timer.stop();
    // A missing load counts as 0 listed and a negative result is raised to 0; both lead to "No
    // Record".
    m_listed = m_load ? std::max(0, m_load([this](int done, int total) { reportProgress(done, total); })) : 0;
    // Input that arrived during the load reaches this window while it still swallows keys
    // (other windows are blocked by the modality); it must not close the finished state.
    QCoreApplication::processEvents();
    // The order matters: the window leaves the loading state only after queued input has been
    // swallowed. The signal is emitted before accept(), so listeners see the final state while the
    // window is still open.
    m_loading = false;
    restoreCursor();
    if (m_listed == 0)
        showNoRecord();
    emit loadFinished(m_listed);
    if (m_listed > 0)
        accept();
}

void LoadingWindow::showNoRecord()
{
    m_noRecord = true;
    m_progress->hide();
    m_message->setGeometry(kMessageAlone);
    m_message->setText(vexa::text(vexa::Txt::NoRecord, m_lang));
    setIcon(kIconNoRecord);
    m_ok->show();
    m_ok->setFocus(Qt::OtherFocusReason);
    update();
}

// While loading nothing happens. Afterwards every way of closing returns Accepted, so exec()
// reports that the load ran.
void LoadingWindow::reject()
{
    // The load has run, whichever way the finished state is closed.
    if (!m_loading)
        done(QDialog::Accepted);
}

void LoadingWindow::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    // All keys are swallowed while loading. Afterwards Return, Enter and Escape close the window
    // and other keys go to QDialog.
    if (m_loading)
        return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
        return;
    }
}

void LoadingWindow::closeEvent(QCloseEvent *event)
{
    // Closing is refused until the load has returned.
    if (m_loading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

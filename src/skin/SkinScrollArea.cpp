// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinScrollArea.h"

#include "skin/SkinScrollBar.h"
#include "skin/SkinArt.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

using namespace vexa;

namespace {

// Ids handed to the two skin bars.
constexpr int kHorizontalBarId = 100;
constexpr int kVerticalBarId = 101;

// Qt keeps the first visible item at the value and a page beyond the maximum; the skin bar
// counts every position with the page inside the range.
ScrollState stateOf(const QScrollBar *bar)
{
    // Example: 100 rows with 10 visible gives Qt range 0 to 90 with page 10, which becomes skin
    // range 0 to 99, page 10, at the same position. A page step of 0 counts as 1, so the maximum
    // is unchanged.
    ScrollState state;
    state.minimum = bar->minimum();
    state.page = bar->pageStep();
    state.maximum = bar->maximum() + std::max(bar->pageStep(), 1) - 1;
    state.position = bar->value();
    return state;
}

} // namespace

SkinScrollArea *SkinScrollArea::attachSkinScrollBars(vexa::SkinBitmap skin, QAbstractScrollArea *target)
{
    return attachSkinScrollBars(SkinArt::bitmap(skin), target);
}

SkinScrollArea *SkinScrollArea::attachSkinScrollBars(const QPixmap &skin, QAbstractScrollArea *target)
{
    // A null target yields null and creates nothing.
    if (!target)
        return nullptr;
    return new SkinScrollArea(skin, target);
}

SkinScrollArea::SkinScrollArea(const QPixmap &skin, QAbstractScrollArea *target)
    : QWidget(target->parentWidget()), m_skin(skin), m_target(target), m_watched(target)
{
    // The skin strip is nine tiles wide, so its logical width divided by 9 is the bar thickness,
    // e.g. 144 pixels gives 16. A null skin, or one narrower than 9 pixels, falls back to 16.
    // Columns used: 0 to 3 vertical arrows, thumb and track; 4 to 7 the same for horizontal; 8 the
    // corner.
    const int width = skin.isNull() ? 0 : int(skin.width() / skin.devicePixelRatio());
    m_thickness = width >= 9 ? width / 9 : 16;
    setObjectName(QStringLiteral("SkinScrollBarFrame"));
    setGeometry(target->geometry());
    // Visibility is read before reparenting, because setParent() hides a widget; the target is
    // then shown inside the frame, and the frame takes the target's old visibility.
    const bool visible = !target->isHidden();

    // The target's own policies are saved for wants(), then its native bars are switched off so
    // only the skin bars show.
    m_horizontalPolicy = target->horizontalScrollBarPolicy();
    m_verticalPolicy = target->verticalScrollBarPolicy();
    target->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    target->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    target->setParent(this);
    target->move(0, 0);
    target->setVisible(true);

    m_horizontal = new SkinScrollBar(Qt::Horizontal, this, kHorizontalBarId);
    m_vertical = new SkinScrollBar(Qt::Vertical, this, kVerticalBarId);
    for (SkinScrollBar *bar : {m_horizontal, m_vertical}) {
        bar->setSkin(skin);
        bar->hide();
    }

    QScrollBar *nativeV = target->verticalScrollBar();
    QScrollBar *nativeH = target->horizontalScrollBar();
    // Each skin bar drives its own native bar; the native bar is captured so the lambda needs no
    // lookup.
    connect(m_vertical, &SkinScrollBar::scrolled, this,
            [this, nativeV](int code, int position) { onScrolled(m_vertical, nativeV, code, position); });
    connect(m_horizontal, &SkinScrollBar::scrolled, this,
            [this, nativeH](int code, int position) { onScrolled(m_horizontal, nativeH, code, position); });
    for (QScrollBar *native : {nativeV, nativeH}) {
        // Range changes always resync. Value changes resync only when onScrolled did not cause
        // them, since onScrolled updates the bar itself afterwards.
        connect(native, &QScrollBar::rangeChanged, this, &SkinScrollArea::synchronise);
        connect(native, &QScrollBar::valueChanged, this, [this] {
            if (!m_busy)
                synchronise();
        });
    }
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    // The filter lets the frame follow explicit show and hide calls on the target.
    target->installEventFilter(this);

    setVisible(visible);
    synchronise();
}

SkinScrollArea::~SkinScrollArea()
{
    // m_target is null once the target is gone; only a live target is detached.
    if (m_target) {
        m_target->removeEventFilter(this);
        disconnect(m_target, nullptr, this, nullptr);
    }
}

bool SkinScrollArea::wants(Qt::Orientation orientation) const
{
    if (!m_target)
        return false;
    // The saved policy decides. As-needed shows the bar only when the native range is non-empty,
    // i.e. the content is larger than the view.
    const Qt::ScrollBarPolicy policy = orientation == Qt::Vertical ? m_verticalPolicy : m_horizontalPolicy;
    const QScrollBar *native =
        orientation == Qt::Vertical ? m_target->verticalScrollBar() : m_target->horizontalScrollBar();
    switch (policy) {
    case Qt::ScrollBarAlwaysOn:
        return true;
    case Qt::ScrollBarAlwaysOff:
        return false;
    case Qt::ScrollBarAsNeeded:
        return native->maximum() > native->minimum();
    }
    return false;
}

void SkinScrollArea::synchronise()
{
    if (!m_target)
        return;
    const std::pair<SkinScrollBar *, QScrollBar *> pairs[] = {{m_vertical, m_target->verticalScrollBar()},
                                                               {m_horizontal, m_target->horizontalScrollBar()}};
    for (const auto &[bar, native] : pairs) {
        // A bar being dragged keeps its own state so the thumb stays under the pointer.
        if (bar->isDragging())
            continue;
        const ScrollState state = stateOf(native);
        bar->setScrollState(state);
        // Example: range 0 to 99, page 10, native 0 to 90: 99 >= 10 and 90 > 0, so the bar is
        // enabled.
        bar->setEnabled(state.maximum >= state.page && native->maximum() > native->minimum());
    }
    relayout();
}

void SkinScrollArea::relayout()
{
    if (!m_target)
        return;
    const bool vertical = wants(Qt::Vertical);
    const bool horizontal = wants(Qt::Horizontal);
    const int s = m_thickness;
    const bool left = isRightToLeft();
    // The body loses one thickness for each bar shown, clamped at zero for a frame smaller than a
    // bar.
    const int bodyWidth = std::max(0, width() - (vertical ? s : 0));
    const int bodyHeight = std::max(0, height() - (horizontal ? s : 0));
    // In right-to-left layouts the vertical bar goes on the left and the body shifts right by its
    // thickness; the horizontal bar spans the body's width, which leaves the corner square free.
    m_target->setGeometry(left && vertical ? s : 0, 0, bodyWidth, bodyHeight);
    if (vertical)
        m_vertical->setGeometry(left ? 0 : width() - s, 0, s, bodyHeight);
    if (horizontal)
        m_horizontal->setGeometry(left && vertical ? s : 0, height() - s, bodyWidth, s);
    m_vertical->setVisible(vertical);
    m_horizontal->setVisible(horizontal);
    // The corner square exists only when both bars show: 1 at the bottom left in right-to-left
    // layouts, 2 at the bottom right otherwise. A repaint is requested only when this changes.
    const int corner = vertical && horizontal ? (left ? 1 : 2) : 0;
    if (corner != m_corner) {
        m_corner = corner;
        update();
    }
}

void SkinScrollArea::onScrolled(SkinScrollBar *bar, QScrollBar *native, int code, int position)
{
    // m_busy suppresses the valueChanged resync while the native bar moves.
    m_busy = true;
    switch (code) {
    case kScrollLineUp:
        native->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case kScrollLineDown:
        native->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case kScrollPageUp:
        native->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case kScrollPageDown:
        native->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
        // Skin positions equal Qt values (see stateOf), so the position passes straight through.
        native->setValue(position);
        break;
    default:
        break;
    }
    m_busy = false;
    // While the thumb tracks, the bar keeps its own track position; for every other code the
    // native bar's resulting state, including any clamping Qt applied, is copied back.
    if (code != kScrollThumbTrack)
        bar->setScrollState(stateOf(native));
}

bool SkinScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by identity against m_watched, never through m_target, so events arriving during
    // destruction are handled.
    if (watched == m_watched) {
        switch (event->type()) {
        case QEvent::ShowToParent:
            show();
            break;
        case QEvent::HideToParent:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SkinScrollArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each resize re-lays the target and the bars to the new size.
    relayout();
}

void SkinScrollArea::paintEvent(QPaintEvent *)
{
    if (m_corner == 0)
        return;
    QPainter painter(this);
    const int s = m_thickness;
    const QRect target(m_corner == 1 ? 0 : width() - s, height() - s, s, s);
    if (m_skin.isNull()) {
        painter.fillRect(target, palette().color(QPalette::Button));
        return;
    }
    const qreal r = m_skin.devicePixelRatio();
    const int row = m_corner == 1 ? 1 : 0;
    // The corner tile is column 8, row 1 for the left corner and row 0 for the right. Source
    // coordinates are multiplied by the device pixel ratio, e.g. thickness 16 at ratio 2 reads x
    // 256, size 32.
    painter.drawPixmap(QRectF(target), m_skin, QRectF(8 * s * r, row * s * r, s * r, s * r));
}

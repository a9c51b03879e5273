// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/SpeedReadout.h"

#include "app/window/MenuStyle.h"
#include "core/ExtraTexts.h"
#include "playback/TransportRules.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

using namespace vexa;

namespace {

// Where the unit is written on the background, in the main window.
constexpr QRect kUnitRect(978, 660, 44, 30);
constexpr int kDigitX[] = {840, 885, 930};
constexpr int kDigitY = 616;
constexpr QSize kDigitSize(44, 74);

// The unit as the background art writes "km/h", for writing over it.
QPixmap unitPixmap(SpeedUnit unit, qreal devicePixelRatio)
{
    QPixmap pixmap(kUnitRect.size() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    // The panel's gradient as the background art paints it (from y 596 to the bottom).
    QLinearGradient g(QPointF(0, 596 - kUnitRect.top()), QPointF(0, 700 - kUnitRect.top()));
    g.setColorAt(0, QColor(48, 48, 50));
    g.setColorAt(1, QColor(34, 34, 35));
    p.fillRect(QRect(QPoint(0, 0), kUnitRect.size()), g);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(skin::kText));
    p.drawText(QRect(QPoint(0, 0), kUnitRect.size()), Qt::AlignCenter, speedUnitLabel(unit));
    return pixmap;
}

} // namespace

SpeedReadout::SpeedReadout(QWidget *owner, int language) : QWidget(owner), m_language(language)
{
    setObjectName(u"speedReadout"_qs);
    setGeometry(kRect);
    // The digits are disabled buttons, which get no mouse: this bare area over them takes the
    // right button and lets every other press through to the window (dragging it).
    for (int i = 0; i < 3; ++i) {
        auto *digit = new SkinButton(this, 0);
        digit->setGeometry(QRect(QPoint(kDigitX[i], kDigitY) - kRect.topLeft(), kDigitSize));
        digit->loadSkinBitmap(speedDigitBitmap(0));
        digit->setEnabled(false);
        digit->setFocusPolicy(Qt::NoFocus);
        digit->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_digits[size_t(i)] = digit;
    }
    m_unitLabel = new QLabel(this);
    m_unitLabel->setObjectName(u"speedUnit"_qs);
    m_unitLabel->setGeometry(kUnitRect.translated(-kRect.topLeft()));
    m_unitLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &SpeedReadout::showMenu);
    setUnit(m_unit);
}

void SpeedReadout::showSpeed(int kmh)
{
    const std::vector<int> digits = transport::speedDigits(speedInUnit(kmh, m_unit));
    for (int i = 0; i < 3; ++i) {
        m_digits[size_t(i)]->loadSkinBitmap(speedDigitBitmap(digits[size_t(i)]));
        m_digits[size_t(i)]->update();
        m_shown[size_t(i)] = digits[size_t(i)];
    }
}

void SpeedReadout::setUnit(SpeedUnit unit)
{
    m_unit = unit;
    // The background already says km/h.
    m_unitLabel->setVisible(unit != SpeedUnit::Kmh);
    m_unitLabel->setPixmap(unitPixmap(unit, devicePixelRatioF()));
}

void SpeedReadout::showMenu(const QPoint &pos)
{
    QMenu menu(this);
    styleMenu(menu, m_language);
    for (SpeedUnit unit : {SpeedUnit::Kmh, SpeedUnit::Mph}) {
        QAction *action = menu.addAction(speedUnitLabel(unit), this, [this, unit] { emit unitChosen(unit); });
        action->setCheckable(true);
        action->setChecked(m_unit == unit);
    }
    menu.addSeparator();
    QAction *sound = menu.addAction(extraText(ExtraTxt::MenuSoundHalfToDouble, m_language), this,
                                    [this](bool on) { emit soundHalfToDoubleChosen(on); });
    sound->setObjectName(u"soundHalfToDouble"_qs);
    sound->setCheckable(true);
    sound->setChecked(m_soundHalfToDouble);
    emit menuShown(&menu);
    menu.exec(mapToGlobal(pos));
}

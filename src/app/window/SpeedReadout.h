// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SpeedUnit.h"

#include <QWidget>
#include <array>

class QLabel;
class SkinButton;

// The speed readout in the main window's bottom right corner: three skin digits and the unit,
// whose context menu switches the unit and the sound at 1/2x and 2x. Every other press goes through to the window under it.
class SpeedReadout : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRect kRect{836, 612, 186, 82};

    SpeedReadout(QWidget *owner, int language);

    // A speed in km/h, shown in the unit.
    void showSpeed(int kmh);
    void setUnit(vexa::SpeedUnit unit);
    vexa::SpeedUnit unit() const { return m_unit; }
    void setSoundHalfToDouble(bool on) { m_soundHalfToDouble = on; }
    std::array<int, 3> digits() const { return m_shown; }

signals:
    void unitChosen(vexa::SpeedUnit unit);
    void soundHalfToDoubleChosen(bool on);
    void menuShown(QMenu *menu); // just before it opens

private:
    void showMenu(const QPoint &pos);

    int m_language;
    vexa::SpeedUnit m_unit = vexa::SpeedUnit::Kmh;
    bool m_soundHalfToDouble = false;
    std::array<SkinButton *, 3> m_digits{};
    std::array<int, 3> m_shown{0, 0, 0};
    QLabel *m_unitLabel = nullptr;
};

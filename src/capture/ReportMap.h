// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <functional>

namespace vexa {

// The capture map as printing uses it: an invisible map window that is moved to the car's
// position, set up for paper, photographed and hidden again.
class ReportMap
{
public:
    virtual ~ReportMap() = default;
    // Shows the window (still invisible to the user), moves the map and applies the print setup.
    virtual void prepareForPrint(double latitude, double longitude) = 0;
    // The window's client area as drawn by now (300 x 450).
    virtual QImage picture() = 0;
    virtual void hideMap() = 0;
};

// What the memo editor and printing do to the visible map windows; an empty hook does nothing.
struct MapWindowHooks
{
    std::function<void(bool enabled)> setVisibleMapsEnabled; // the small and large map, when shown
    std::function<void()> hideSmallMap;
    // The small map again as the map-shown flag says, when the small map is the one in use.
    std::function<void()> restoreSmallMap;
};

} // namespace vexa

// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinScrollGeometry.h"

#include <algorithm>

namespace vexa {

// Works on a copy: a reversed range is first collapsed to its minimum, then the page is cut to the
// count of values, then the position is cut to minimum..lastPosition(). Example: range 0..99 with
// page 150 gives count 100 and page 100, so lastPosition() is 0 and any position becomes 0.
ScrollState ScrollState::normalised() const
{
    ScrollState s = *this;
    if (s.maximum < s.minimum)
        s.maximum = s.minimum;
    const int count = s.maximum - s.minimum + 1;
    s.page = std::clamp(s.page, 0, count);
    s.position = std::clamp(s.position, s.minimum, s.lastPosition());
    return s;
}

// Example: range 0..99 with page 10 gives 99 - 9 = 90. A page of 0 or 1 gives the maximum itself,
// and the outer max keeps the result from falling below the minimum.
int ScrollState::lastPosition() const { return std::max(minimum, maximum - std::max(page - 1, 0)); }

// The parts lie end to end in this order: first arrow, page-up area, thumb, page-down area, last
// arrow. Any other code, kScrollThumbPosition included, gives 0.
int ScrollLayout::partStart(int code) const
{
    switch (code) {
    case kScrollLineUp:
        return 0;
    case kScrollPageUp:
        return arrow;
    case kScrollThumbTrack:
        return arrow + offset;
    case kScrollPageDown:
        return arrow + offset + thumb;
    case kScrollLineDown:
        return length - arrow;
    default:
        return 0;
    }
}

int ScrollLayout::partEnd(int code) const
{
    switch (code) {
    case kScrollLineUp:
        return arrow;
    case kScrollPageUp:
        return arrow + offset;
    case kScrollThumbTrack:
        return arrow + offset + thumb;
    case kScrollPageDown:
        return length - arrow;
    case kScrollLineDown:
        return length;
    default:
        return 0;
    }
}

// Ranges are half-open, so a part of zero size, such as a missing thumb, never matches. A
// coordinate at or past the length also gives -1.
int ScrollLayout::hitTest(int coordinate) const
{
    if (coordinate < 0)
        return -1;
    for (int code : {kScrollLineUp, kScrollPageUp, kScrollThumbTrack, kScrollPageDown, kScrollLineDown}) {
        if (coordinate >= partStart(code) && coordinate < partEnd(code))
            return code;
    }
    return -1;
}

// Counts and products are taken in long long, so page * track cannot overflow int. Example: length
// 200 and thickness 16 give track 168. With range 0..99 and page 10, the thumb is 10 * 168 / 100 =
// 16. At position 45 the room is 152, so the offset is 45 * 152 / 90 = 76.
ScrollLayout computeScrollLayout(int length, int thickness, const ScrollState &raw, int trackPosition)
{
    const ScrollState state = raw.normalised();
    ScrollLayout layout;
    layout.length = std::max(0, length);
    layout.track = std::max(0, layout.length - 2 * thickness);
    const long long count = (long long)state.maximum - state.minimum + 1;
    const long long t = layout.track;
    if (t > 5 && count != state.page)
        layout.thumb = int(std::max<long long>(kMinimumThumb, state.page * t / count));
    // When the length is at most twice the thickness, there is no track and the two arrows split
    // the length in half.
    layout.arrow = layout.track == 0 ? layout.length / 2 : thickness;
    // While the thumb is dragged, the track position replaces the stored position.
    const long long position = (trackPosition != -1 ? trackPosition : state.position) - state.minimum;
    const long long room = t - layout.thumb;
    // If the page covers the whole range, the thumb stays 0 and the offset is half the track.
    if (count != state.page)
        layout.offset = int(std::clamp<long long>(position * room / (count - state.page), 0, room));
    else
        layout.offset = int(room / 2);
    return layout;
}

} // namespace vexa

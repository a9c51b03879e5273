// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the parts of a skinned scroll bar lie along its axis, from its length, its thickness and
// its scroll state. No windows here: the bar paints and hit-tests with these numbers.
namespace vexa {

// The scroll codes the bar reports, as scroll bars have always numbered them.
enum ScrollCode : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
};

struct ScrollState
{
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;

    // Page cut to the range and position to the positions a page can start at, as every scroll
    // bar keeps them.
    ScrollState normalised() const;
    // Highest position the first line of a page can have.
    int lastPosition() const;
    bool operator==(const ScrollState &) const = default;
};

struct ScrollLayout
{
    int length = 0;    // L
    int track = 0;     // t = L - 2s, 0 if negative
    int arrow = 0;     // a
    int offset = 0;    // m: the thumb's distance from the end of the first arrow
    int thumb = 0;     // h: 0 when there is no thumb

    // [start, end) of a part given by its scroll code (0 to 3, or 5 for the thumb).
    int partStart(int code) const;
    int partEnd(int code) const;
    // The part under `coordinate`, or -1.
    int hitTest(int coordinate) const;
};

constexpr int kMinimumThumb = 6;

// `trackPosition` is shown instead of the position while it is not -1 (the thumb is dragged).
ScrollLayout computeScrollLayout(int length, int thickness, const ScrollState &state, int trackPosition = -1);

} // namespace vexa

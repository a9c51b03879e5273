// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vexa {

// What the main window reads from a player before it acts: several commands remember it.
enum class PlayerState : int { NoGraph = -1, Playing = 0, Paused = 1, Stopped = 2 };

} // namespace vexa

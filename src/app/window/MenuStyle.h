// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QMenu;

// A context menu in the program's colours and font.
void styleMenu(QMenu &menu, int language);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/SourceProbe.h"

#include <QString>

namespace vexa {

// What identifies a card across loads: its Vexa serial number, or a folder's absolute path.
QString cardIdentity(const SourceChoice &source);

} // namespace vexa

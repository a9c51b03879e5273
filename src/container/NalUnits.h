// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace vexa {

// A NAL unit's payload with the emulation prevention bytes (00 00 03) taken out: what slice
// headers, parameter sets and SEI messages are read from.
QByteArray removeEmulationPrevention(const QByteArray &bytes);

} // namespace vexa

// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/NalUnits.h"

namespace vexa {

// Drops each 0x03 that follows two or more zero bytes and restarts the zero run, so 00 00 03 00
// becomes 00 00 00.
QByteArray removeEmulationPrevention(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    int zeros = 0;
    for (const char c : bytes) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

} // namespace vexa

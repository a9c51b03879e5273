// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/MemoRules.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace vexa::memo {

QString storedForm(const QString &text)
{
    QString out;
    // Reserving this much covers the worst case, where every line feed gains a carriage return.
    out.reserve(text.size() + text.count(u'\n'));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // "a\nb" becomes "a\r\nb", "a\r\nb" stays unchanged, and a lone "\r" is left as it is.
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

int byteLength(const QString &text)
{
    const QString stored = storedForm(text);
    QByteArray in = stored.toUtf8();
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == iconv_t(-1))
        return int(in.size()); // no converter: an upper bound rather than nothing
    char buffer[1024];
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    int length = 0;
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // The buffer is reused on every round, so only the bytes each round produced are counted,
        // including those written before iconv stopped.
        length += int(sizeof buffer - outLeft);
        // E2BIG only means the buffer filled up, so the loop carries on with a fresh buffer.
        if (done != size_t(-1) || errno == E2BIG)
            continue;
        // A character CP949 lacks (or a broken sequence): one replacement byte, then go on
        // after that character's UTF-8 sequence.
        ++length;
        const auto lead = static_cast<unsigned char>(*inPtr);
        // The UTF-8 lead byte gives the sequence length; for example, 0xED skips 3 bytes and a
        // stray continuation byte skips 1. The clamp keeps the skip within the input.
        size_t skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        skip = std::min(skip, inLeft);
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return length;
}

bool warnAfterChange(int length, WarningState &state)
{
    // Coming back within the limit clears warned, so the next overrun warns again.
    if (length <= kLimit)
        state.warned = false;
    // Starting with both flags clear, a length of 301 returns true; a following 302 returns false
    // because warned is now set.
    if (state.open || state.warned || length <= kLimit)
        return false;
    state.open = true;
    state.warned = true;
    return true;
}

} // namespace vexa::memo

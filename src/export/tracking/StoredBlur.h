// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "export/ClipExport.h"
#include "export/tracking/BlurTracking.h"

#include <atomic>

namespace vexa {

// Where the boxes of a recording are kept: one file per recording, named after its notes'
// place (the card or folder and the recording's key there).
QString blurStoreFor(const Recording &recording);


// The boxes a clip of `request.range` hides: each recording's kept boxes (and, when asked, the
// faces found in its part of the range, added as found boxes), followed over its part of the
// range where they are not yet, kept again and put in the request. Progress counts thousandths.
// False with the reason ("cancelled" for a cancel); the clip must not be made without them.
bool prepareClipBlur(ClipRequest &request, const Catalogue &catalogue, const SourceAccess &access, bool findFaces, const TripProgress &progress = {},
                     const std::atomic_bool *cancel = nullptr, QString *error = nullptr, int *facesAdded = nullptr);

} // namespace vexa

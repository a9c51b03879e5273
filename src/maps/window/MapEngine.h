// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWebEngineProfile;

namespace vexa {

// Before the application object exists: what the web engine needs to start, one renderer
// process for all map views (they show the same local page), and the system's proxy.
void prepareMapEngine();

// The one profile of every map view: a disk cache under the user's cache folder, so that a trip
// seen once shows its map offline later, and a user agent that names the program.
QWebEngineProfile *mapProfile();

} // namespace vexa

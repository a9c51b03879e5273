// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "app/window/PlayerApp.h"
#include "maps/window/MapEngine.h"

#include <gst/gst.h>

int main(int argc, char **argv)
{
    // Qt looks at the runtime folder while the application object is made.
    vexa::settleRuntimeFolder();
    if (!PlayerApp::prepareProcess(argc, argv))
        return 1;
    gst_init(&argc, &argv);
    vexa::prepareMapEngine();
    PlayerApp app(argc, argv);
    return app.start();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/PlayerApp.h"
#include "core/AppPaths.h"
#include "maps/window/MapEngine.h"

#include <gst/gst.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// GStreamer's own options (--gst-*) leave the command line for gst_init, as gst_init(&argc, &argv)
// would take them, so that the application object never sees them.
std::vector<char *> takeGStreamerOptions(int &argc, char **argv)
{
    std::vector<char *> taken{argv[0]};
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gst-", 6) == 0)
            taken.push_back(argv[i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    taken.push_back(nullptr);
    return taken;
}

} // namespace

int main(int argc, char **argv)
{
    PlayerApp::boundHeapArenas();
    // Qt looks at the runtime folder while the application object is made.
    vexa::settleRuntimeFolder();
    if (!PlayerApp::prepareProcess(argc, argv))
        return 1;
    // Before the thread below: it sets the environment, which no other thread may read meanwhile.
    vexa::prepareMapEngine();
    // GStreamer reads its plugin registry while the application object opens the display.
    std::vector<char *> gstArgs = takeGStreamerOptions(argc, argv);
    std::thread gstreamer([&gstArgs] {
        int count = int(gstArgs.size()) - 1;
        char **args = gstArgs.data();
        if (count > 1)
            gst_init(&count, &args);
        else
            gst_init(nullptr, nullptr);
    });
    PlayerApp app(argc, argv);
    gstreamer.join();
    return app.start();
}

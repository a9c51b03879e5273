#include "app/window/CBrelvinApp.h"

#include <gst/gst.h>

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    CBrelvinApp app(argc, argv);
    return app.start();
}

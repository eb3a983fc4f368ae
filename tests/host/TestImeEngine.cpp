// A stand-in for the input-method program in the selector's desktop tests:
// it registers our engine's component with the session's input-method
// daemon, serves the engine from its factory (an engine that passes every
// key on), and runs until it is asked to quit (SIGTERM or SIGINT).
#include <glib-unix.h>
#include <ibus.h>

#include <cstdio>

#include "host/IMSL.h"
#include "platform/desktop/PlatInputSource.h"

static gboolean onQuit(gpointer loop) {
    g_main_loop_quit((GMainLoop *)loop);
    return G_SOURCE_REMOVE;
}

int main() {
    PlatInputBus *bus = nullptr;
    int rc = PlatInputSource_Connect(0, &bus);
    if (rc != kPlatInputSourceOk) {
        fprintf(stderr, "TestImeEngine: no daemon (%d)\n", rc);
        return 3;
    }
    IBusFactory *factory = ibus_factory_new(PlatInputSource_Connection(bus));
    g_object_ref_sink(factory);
    ibus_factory_add_engine(factory, kIMSLEngineName, IBUS_TYPE_ENGINE);

    PlatInputComponentInfo component;
    component.name = kIMSLComponentName;
    component.description = "test stand-in";
    component.version = "1.0";
    PlatInputSourceInfo engine;
    engine.name = kIMSLEngineName;
    engine.longName = "Tavix (test)";
    engine.language = "en";
    engine.layout = "us";
    component.engines.push_back(engine);
    rc = PlatInputSource_Register(bus, component);
    if (rc != kPlatInputSourceOk) {
        fprintf(stderr, "TestImeEngine: cannot register (%d)\n", rc);
        return 4;
    }
    GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, onQuit, loop);
    g_unix_signal_add(SIGINT, onQuit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    ibus_object_destroy(IBUS_OBJECT(factory));
    g_object_unref(factory);
    PlatInputSource_Disconnect(&bus);
    return 0;
}

// A small input-method engine for the input-source tests: it registers its
// component over PlatInputSource, serves its engine from its own factory,
// and commits a marker text for every press of the letter key "m", passing
// all other keys on.
//
//   MarkerEngine --name ENGINE --marker TEXT [--select-self]
//
// Standard output, one line each:
//   "ready <pid>"           the component is registered
//   "failed <rc>"           it could not connect or register (then exits 1)
//   "waiting-select <rc>"   with --select-self: the result of a waiting
//                           selection of its own engine (refused at once)
//   "selected <rc>"         then the result of selecting it without waiting
//   "closed"                after the line "close" on standard input: the
//                           connection is closed, the process stays
// End of standard input ends the program.
#include <glib-unix.h>
#include <ibus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/desktop/PlatInputSource.h"

namespace {

// Program state.
static struct {
    std::string marker;  // what a press of "m" commits
    PlatInputBus *bus;   // our connection, null once closed
    IBusFactory *factory;
    GMainLoop *loop;
    std::string input;  // standard input read past the last line
} gEngine;

void say(const std::string &line) {
    printf("%s\n", line.c_str());
    fflush(stdout);
}

}  // namespace

// The engine type, in the GObject way.
typedef struct {
    IBusEngine parent;
} MarkerEngine;
typedef struct {
    IBusEngineClass parent;
} MarkerEngineClass;

G_DEFINE_TYPE(MarkerEngine, marker_engine, IBUS_TYPE_ENGINE)

static gboolean markerProcessKey(IBusEngine *engine, guint keyval, guint, guint state) {
    if (keyval != IBUS_KEY_m || (state & ~IBUS_LOCK_MASK & ~IBUS_MOD2_MASK) != 0) return FALSE;
    ibus_engine_commit_text(engine, ibus_text_new_from_string(gEngine.marker.c_str()));
    return TRUE;
}

static void marker_engine_class_init(MarkerEngineClass *klass) {
    IBUS_ENGINE_CLASS(klass)->process_key_event = markerProcessKey;
}

static void marker_engine_init(MarkerEngine *) {}

namespace {

void closeBus() {
    if (gEngine.factory != nullptr) {
        ibus_object_destroy(IBUS_OBJECT(gEngine.factory));
        g_object_unref(gEngine.factory);
        gEngine.factory = nullptr;
    }
    PlatInputSource_Disconnect(&gEngine.bus);
}

gboolean onInput(gint fd, GIOCondition, gpointer) {
    char buffer[256];
    ssize_t nBytes = read(fd, buffer, sizeof buffer);
    if (nBytes <= 0) {
        g_main_loop_quit(gEngine.loop);
        return G_SOURCE_REMOVE;
    }
    gEngine.input.append(buffer, (size_t)nBytes);
    size_t end;
    while ((end = gEngine.input.find('\n')) != std::string::npos) {
        std::string line = gEngine.input.substr(0, end);
        gEngine.input.erase(0, end + 1);
        if (line == "close") {
            closeBus();
            say("closed");
        }
    }
    return G_SOURCE_CONTINUE;
}

void onSelected(void *, int rc) { say("selected " + std::to_string(rc)); }

}  // namespace

int main(int argc, char **argv) {
    std::string name;
    bool selectSelf = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (strcmp(argv[i], "--marker") == 0 && i + 1 < argc) {
            gEngine.marker = argv[++i];
        } else if (strcmp(argv[i], "--select-self") == 0) {
            selectSelf = true;
        } else {
            fprintf(stderr, "usage: MarkerEngine --name ENGINE --marker TEXT [--select-self]\n");
            return 2;
        }
    }
    int rc = PlatInputSource_Connect(0, &gEngine.bus);
    if (rc != kPlatInputSourceOk) {
        say("failed " + std::to_string(rc));
        return 1;
    }
    // The factory is exported from the default main context, which runs
    // below, so that the daemon's requests for engine objects are served.
    gEngine.factory = ibus_factory_new(PlatInputSource_Connection(gEngine.bus));
    g_object_ref_sink(gEngine.factory);
    ibus_factory_add_engine(gEngine.factory, name.c_str(), marker_engine_get_type());

    PlatInputComponentInfo component;
    component.name = "org.tavix.test." + name;
    component.description = "input-source test engine";
    component.version = "1.0";
    PlatInputSourceInfo engine;
    engine.name = name;
    engine.longName = "Marker engine " + name;
    engine.language = "en";
    engine.layout = "us";
    component.engines.push_back(engine);
    rc = PlatInputSource_Register(gEngine.bus, component);
    if (rc != kPlatInputSourceOk) {
        say("failed " + std::to_string(rc));
        closeBus();
        return 1;
    }
    say("ready " + std::to_string(getpid()));
    if (selectSelf) {
        say("waiting-select " + std::to_string(PlatInputSource_Select(gEngine.bus, name.c_str())));
        PlatInputSource_SelectAsync(gEngine.bus, name.c_str(), onSelected, nullptr);
    }

    gEngine.loop = g_main_loop_new(nullptr, FALSE);
    g_unix_fd_add(0, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
    g_main_loop_run(gEngine.loop);
    g_main_loop_unref(gEngine.loop);
    closeBus();
    return 0;
}

// PlatInputSource: the input sources of the desktop's input-method bus
// (IBus): which exist, which one is selected for the whole session (read,
// and followed as it changes), selecting one by name, and registering the
// engine component of our input method.
//
// Design: each connection (PlatInputBus) is a private D-Bus connection to
// the input-method daemon of the session, found as the daemon publishes it
// (its address file under the user's config folder, or the IBUS_ADDRESS
// variable). Requests go out asynchronously; a call that reports its answer
// before it returns (connect, list, current, select, register) waits for
// that answer by running a GLib main context of the connection's own, never
// the thread's default one, and for a bounded time: no call waits longer
// than its time-out, whatever the daemon does. Every answer is checked for
// its type before it is read; an answer of another shape is a failure.
//
// Registering: the daemon of Debian 12 (IBus 1.5.27) reads component
// descriptions only from its system folder (writable by root) or from the
// folders its own IBUS_COMPONENT_PATH names when it starts; it reads none
// from the user's data folder. An input method installed per user therefore
// registers its component at run time, from the engine process itself, over
// its own connection: the daemon then asks that connection's factory for an
// engine object whenever the engine is selected. The component lives as
// long as that connection; closing it (PlatInputSource_Disconnect, or the
// process ending) removes the component and its engines from the daemon.
// The daemon cannot start such an engine itself: the program that wants
// it runs the engine process first.
//
// The daemon creates the engine object of a selection before it answers
// the selection. The process that serves the engine must therefore never
// wait for that answer (its factory would not run until the daemon gives
// up, some 16 s later): it selects with PlatInputSource_SelectAsync.
//
// Calls are made from one thread at a time per connection.
#pragma once

#include <string>
#include <vector>

// Milliseconds a connection may take to be made (address read, socket
// connected, authenticated, greeted).
constexpr int kPlatInputSourceConnectTimeoutMs = 2000;
// Milliseconds one request to the daemon may take. Selecting an engine
// includes the daemon's request to the engine's process for a new engine
// object.
constexpr int kPlatInputSourceCallTimeoutMs = 4000;
// Longest engine or component name taken, in bytes of UTF-8.
constexpr int kPlatInputSourceMaxNameBytes = 256;

// Results.
enum {
    kPlatInputSourceOk = 0,
    kPlatInputSourceNotAvailable = 1,  // no daemon, or it cannot be reached
    kPlatInputSourceTimedOut = 2,      // the daemon did not answer in time
    kPlatInputSourceRefused = 3,       // the daemon answered with an error (unknown engine...)
    kPlatInputSourceBadAnswer = 4,     // an answer of the wrong shape
    kPlatInputSourceBadArgument = 5,   // null handle, empty, too long or not UTF-8
    kPlatInputSourceWouldBlock = 6,    // a waiting selection from the engine's own connection
    kPlatInputSourceClosed = 7,        // the connection was lost
};

// A connection to the input-method daemon. Opaque.
typedef struct PlatInputBus PlatInputBus;

// The D-Bus connection behind a PlatInputBus (GLib's type), for the engine
// process's factory.
typedef struct _GDBusConnection GDBusConnection;

// One input source (an engine of the daemon).
struct PlatInputSourceInfo {
    std::string name;           // the engine's unique name ("xkb:us::eng")
    std::string longName;       // the name shown to the user
    std::string language;       // language code ("en"), may be empty
    std::string layout;         // keyboard layout the engine types through ("us"), may be empty
    std::string layoutVariant;  // its variant ("dvorak"), may be empty
};

// What a component registers: itself and its engines. All strings UTF-8.
struct PlatInputComponentInfo {
    std::string name;         // component name, a bus-name-like id ("com.tavix.inputmethod")
    std::string description;  // may be empty
    std::string version;      // may be empty
    std::string exec;         // the program's command line, informational; may be empty
    std::vector<PlatInputSourceInfo> engines;  // at least one; each with a name
};

// Connects to the session's input-method daemon, waiting at most timeoutMs
// (kPlatInputSourceConnectTimeoutMs when <= 0). On success *bus is a new
// connection that the caller closes with PlatInputSource_Disconnect; on any
// failure *bus is null and the result says why: kPlatInputSourceNotAvailable
// without a daemon (at once when none has published an address),
// kPlatInputSourceTimedOut when it does not answer in time.
int PlatInputSource_Connect(int timeoutMs, PlatInputBus **bus);

// Closes *bus (components registered over it go with it) and sets *bus to
// null; harmless for null or *null.
void PlatInputSource_Disconnect(PlatInputBus **bus);

// 1 while the connection is open, else 0 (also for null).
int PlatInputSource_IsConnected(PlatInputBus *bus);

// Called once when the connection is lost: the daemon ended or dropped it.
typedef void (*PlatInputSourceClosedFn)(void *userData);

// Calls closed(userData) once when the connection is lost, never for
// PlatInputSource_Disconnect. It runs from the GLib main context that was
// the thread's default one when the connection was made, when that
// context runs (a program serves it with PlatGLoop). One watch per
// connection. 1, or 0 for null, a second watch or a connection already
// closed.
int PlatInputSource_WatchClosed(PlatInputBus *bus, PlatInputSourceClosedFn closed, void *userData);

// The input sources the daemon knows (its own and registered ones) into
// *sources (replaced). kPlatInputSourceOk or a failure (sources emptied).
int PlatInputSource_List(PlatInputBus *bus, std::vector<PlatInputSourceInfo> *sources);

// The engine selected for the whole session into *name; "" when the daemon
// has none selected (a fresh session). kPlatInputSourceOk or a failure
// (name emptied).
int PlatInputSource_GetCurrent(PlatInputBus *bus, std::string *name);

// Selects the engine `name` for the whole session and waits (at most
// kPlatInputSourceCallTimeoutMs) until the daemon reports it done.
// kPlatInputSourceRefused for an engine the daemon does not know;
// kPlatInputSourceWouldBlock, at once, on a connection that registered a
// component (use PlatInputSource_SelectAsync there).
int PlatInputSource_Select(PlatInputBus *bus, const char *name);

// Called once with the result of PlatInputSource_SelectAsync.
typedef void (*PlatInputSourceDoneFn)(void *userData, int rc);

// Starts selecting the engine `name` and returns at once. done(userData, rc)
// runs exactly once: from the GLib main context that is the thread's
// default one at this call, when it next runs after the daemon answered or
// the request timed out, or, when the request cannot be sent (bad name,
// closed connection), before this function returns. A connection closed
// meanwhile reports kPlatInputSourceClosed. Safe from the engine's own
// process.
void PlatInputSource_SelectAsync(PlatInputBus *bus, const char *name, PlatInputSourceDoneFn done,
                                 void *userData);

// Called with the name (UTF-8) of the engine just selected for the session.
typedef void (*PlatInputSourceChangedFn)(void *userData, const char *name);

// Follows the session's selection, whoever makes it: changed(userData,
// name) runs for each selection the daemon reports, from the GLib main
// context that is the thread's default one at this call, when it runs.
// Returns a watch id (> 0) for PlatInputSource_Unwatch, 0 on failure. The
// watch ends with the connection at the latest.
unsigned PlatInputSource_Watch(PlatInputBus *bus, PlatInputSourceChangedFn changed, void *userData);

// Ends a watch; no changed call of it runs afterwards. Harmless for 0 or an
// id that has already ended.
void PlatInputSource_Unwatch(PlatInputBus *bus, unsigned watchId);

// Registers a component and its engines with the daemon over this
// connection and waits for the daemon's answer. The process serves the
// engines: it exports the daemon's engine factory on
// PlatInputSource_Connection(bus) (libibus's factory) from its GLib main
// context before it selects one of them. The component stays registered
// until the connection closes. kPlatInputSourceBadArgument for a missing or
// invalid name, no engine, or a string that is not UTF-8.
int PlatInputSource_Register(PlatInputBus *bus, const PlatInputComponentInfo &component);

// Serves a component that the daemon started from its description file
// (the file's <exec> line is this process): takes the component's name on
// the daemon's bus, which is how the daemon learns that the process it
// started is ready, and then asks the process's engine factory for
// engines. The process exports its factory first, as for
// PlatInputSource_Register. kPlatInputSourceRefused when another process
// holds the name; kPlatInputSourceBadArgument for an invalid name.
int PlatInputSource_ServeComponent(PlatInputBus *bus, const char *componentName);

// The connection's D-Bus connection, owned by bus (valid until it is
// closed); null for null.
GDBusConnection *PlatInputSource_Connection(PlatInputBus *bus);

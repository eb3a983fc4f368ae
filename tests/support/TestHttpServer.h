// A loopback HTTP server of a test, served on a thread of its own.
#pragma once

#include <httplib.h>
#include <chrono>
#include <thread>

// Serves `server`, already bound to its port, on a new thread and returns
// that thread once the server listens (at most 5 s). The server's stop()
// reaches only a server that is listening: a stop right after the start
// would otherwise be lost and leave the thread serving for ever.
inline std::thread TestHttpListen(httplib::Server &server) {
    std::thread thread([&server] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return thread;
}

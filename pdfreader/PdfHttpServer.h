// PdfHttpServer: the reader's loopback HTTP server. It feeds the viewer
// page its files and the shown document, and takes the document bytes that
// the page uploads for saving and printing.
//
// Safety (the server is reachable by every local process and, through the
// user's browser, by every web page):
// - It binds 127.0.0.1 only; a failed bind is reported by start().
// - Every request must carry a Host header naming 127.0.0.1 or localhost
//   with our port (defeats DNS rebinding); others get 403.
// - No Access-Control-Allow-Origin header is ever sent, so no foreign page
//   can read what we serve.
// - A POST must carry our own Origin ("http://127.0.0.1:<port>" or
//   "http://localhost:<port>"); others get 403. Its body may be at most
//   maxUploadBytes (413 beyond) and is stored in a private folder (mode
//   0700) made for this server, as a file of mode 0600.
// - GET serves only regular files whose canonical path lies inside the
//   canonical resource folder, or equals the canonical path of a document
//   that the allowDocument callback accepts. "../", percent-encoded
//   escapes and symlinks pointing outside are judged on the canonical path.
//   Anything else gets an empty 200 response (the page does not rely on
//   errors), folders included.
//
// Threads: the server runs on a thread of its own (and its worker threads);
// the callbacks are called there and must hand work to the main thread
// themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct PdfHttpServerConfig {
    int port = 8087;                     // 127.0.0.1 port
    std::string resourceFolder;          // folder whose files GET may serve
    size_t maxUploadBytes = 512u << 20;  // cap of one POST body
    // Is this canonical path the loading or the shown document? Called on a
    // server thread for GETs outside the resource folder.
    std::function<bool(const std::string &canonicalPath)> allowDocument;
    // An upload was stored at `path` (empty: the body could not be stored).
    // Called on a server thread; the file is removed after the call
    // returns unless the callback moved it away.
    std::function<void(const std::string &path)> uploaded;
};

class PdfHttpServer {
public:
    explicit PdfHttpServer(PdfHttpServerConfig config);
    ~PdfHttpServer();  // stops
    PdfHttpServer(const PdfHttpServer &) = delete;
    PdfHttpServer &operator=(const PdfHttpServer &) = delete;

    // Binds 127.0.0.1:port and starts serving on a thread of its own.
    // false (with *error set when non-null) when the bind or the private
    // upload folder fails; nothing is served then.
    bool start(std::string *error = nullptr);
    // Stops serving and removes the upload folder; harmless when stopped.
    void stop();
    bool isRunning() const;
    int port() const;
    // The private folder uploads are stored in ("" until started).
    std::string uploadFolder() const;

    // The URL of a file served from the resource folder or a document:
    // "http://127.0.0.1:<port>" + the percent-encoded absolute path.
    std::string urlForPath(const std::string &absolutePath) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

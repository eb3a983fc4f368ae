// PdfHttpServer: the reader's loopback HTTP server. It feeds the viewer
// page its files and the shown document, and takes the document bytes that
// the page uploads for saving and printing.
//
// Safety (the server is reachable by every local process, of every local
// user, and, through the user's browser, by every web page):
// - It binds 127.0.0.1 only. When the wanted port is taken (by another user
//   or another reader) it takes a free loopback port instead; port() and
//   urlForPath() tell the one in use.
// - Every request must carry the per-run secret: a path that begins with
//   "/~<secret>/", the secret being 128 random bits in hex, made at start
//   and compared in constant time. Only the reader's own page knows it (its
//   URL, from urlForPath, carries it, and the page's relative requests keep
//   it). Other requests get 403: another local process can neither read the
//   shown document nor upload one.
// - An upload is taken only while one is expected (armUpload), and only
//   one: the reader arms it when it asks its page to save or print. Other
//   POSTs get 403 before any body is read.
// - A request's head must arrive within headSeconds of its first byte, and
//   a connection that sends nothing is closed after idleSeconds. Heads are
//   gathered by one thread that waits on all connections at once, so slow
//   senders hold no worker; a local user may have at most
//   maxConnectionsPerPeer connections still sending their head (the user is
//   found from the kernel's table of sockets). One request per connection.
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
    int port = 8087;                     // wanted 127.0.0.1 port (0: any free one)
    std::string resourceFolder;          // folder whose files GET may serve
    size_t maxUploadBytes = 512u << 20;  // cap of one POST body
    double headSeconds = 5;              // from a request's first byte to its head's end
    double idleSeconds = 30;             // a connection silent since it was opened
    int maxConnectionsPerPeer = 16;      // per local user, still sending their head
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

    // Binds 127.0.0.1:port, or another free loopback port when that one is
    // taken, makes a new secret and starts serving on threads of its own.
    // false (with *error set when non-null) when no port can be bound or
    // the private upload folder fails; nothing is served then.
    bool start(std::string *error = nullptr);
    // Stops serving and removes the upload folder; harmless when stopped.
    void stop();
    bool isRunning() const;
    // The port in use once started (the wanted one before).
    int port() const;
    // The private folder uploads are stored in ("" until started).
    std::string uploadFolder() const;

    // The URL of a file served from the resource folder or a document:
    // "http://127.0.0.1:<port>/~<secret>" + the percent-encoded absolute
    // path. It carries the secret: hand it to the reader's own page only,
    // never to a log, a command line or the environment.
    std::string urlForPath(const std::string &absolutePath) const;

    // The next upload (one) is expected: the reader has asked its page to
    // save or print. Taking the upload ends the wait; so does disarmUpload.
    void armUpload();
    void disarmUpload();
    bool uploadArmed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

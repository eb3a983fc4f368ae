// The word processor of the office suite (LibreOffice Writer) as a host
// editor for the desktop tests: takes the host editors' command line
// (hosts/EditorOptions.h; only --view-text counts: its lines become the
// document's paragraphs, the caret at the start of the first one), and prints
// "ready <pid>" once the document's window has the X input focus and one of
// its paragraphs the accessibility focus, as the other host editors do.
//
// The pid is the word processor's own: this program becomes it (exec), so
// that the window's _NET_WM_PID, the accessibility bus and a signal to the
// pid all reach the word processor. A helper process forked before the exec
// watches for readiness, prints the line, and removes the private profile
// folder once the word processor has ended.
//
// The suite runs on its GTK 3 back end (SAL_USE_VCLPLUGIN=gtk3): that one
// puts the document's paragraphs on the accessibility bus and takes typed
// text through the session's input method. The profile turns off what would
// get in the way of a test: the start-up tip dialog, word completion and
// the automatic corrections of typed text.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atspi/atspi.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/DeskApps.h"

namespace {

const char kProgram[] = SOFFICE_PATH;
// How long the word processor may take to show its document.
constexpr double kReadySeconds = 90.0;
// The pause between two looks at the desktop while waiting.
constexpr std::chrono::milliseconds kPollPause(50);

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool writeFile(const std::string &path, const std::string &bytes) {
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

std::string escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A flat text document with one paragraph per line of text.
std::string documentOf(const std::string &text) {
    std::string body;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        body += "<text:p>" + escaped(text.substr(start, end - start)) + "</text:p>\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           "<office:body><office:text>\n" +
           body + "</office:text></office:body></office:document>\n";
}

void removeTree(const std::string &path) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", path.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// The viewable top-level window whose _NET_WM_PID is pid; 0 when none.
Window windowOf(Display *display, pid_t pid) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned nChildren = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &nChildren)) return 0;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < nChildren && found == 0; i++) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long nItems = 0, nAfter = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &nItems, &nAfter, &data) == Success &&
            type == XA_CARDINAL && format == 32 && nItems == 1 &&
            (pid_t) * (unsigned long *)data == pid)
            found = children[i];
        if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    return found;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    bool has = states != nullptr && atspi_state_set_contains(states, state);
    if (states != nullptr) g_object_unref(states);
    return has;
}

// Whether a showing descendant of accessible is a focused paragraph.
bool hasFocusedParagraph(AtspiAccessible *accessible, int depth) {
    if (depth > 20) return false;
    atspi_accessible_clear_cache(accessible);
    if (atspi_accessible_get_role(accessible, nullptr) == ATSPI_ROLE_PARAGRAPH &&
        hasState(accessible, ATSPI_STATE_FOCUSED))
        return true;
    if (depth > 0 && !hasState(accessible, ATSPI_STATE_SHOWING)) return false;
    int nChildren = atspi_accessible_get_child_count(accessible, nullptr);
    bool found = false;
    for (int i = 0; i < nChildren && i < 512 && !found; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
        if (child == nullptr) continue;
        found = hasFocusedParagraph(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

bool paragraphFocused(pid_t pid) {
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return false;
    atspi_accessible_clear_cache(desktop);
    bool found = false;
    int nApps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < nApps && !found; i++) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) continue;
        if ((pid_t)atspi_accessible_get_process_id(app, nullptr) == pid)
            found = hasFocusedParagraph(app, 0);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// The helper: waits for the word processor (pid) to get ready, reports on
// out, then waits for its end (the hold pipe closing) and removes profile.
void watch(pid_t pid, int out, int hold, const std::string &profile) {
    bool ready = false;
    Display *display = XOpenDisplay(nullptr);
    atspi_init();
    const double deadline = now() + kReadySeconds;
    while (display != nullptr && now() < deadline && kill(pid, 0) == 0) {
        Window window = windowOf(display, pid);
        if (window != 0) {
            // No window manager gives it the focus: the test does.
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            if (paragraphFocused(pid)) {
                ready = true;
                break;
            }
        }
        std::this_thread::sleep_for(kPollPause);
    }
    std::string line = ready ? "ready " + std::to_string(pid) + "\n" : "not ready\n";
    if (write(out, line.data(), line.size()) < 0) {
    }
    close(out);
    if (display != nullptr) XCloseDisplay(display);
    char byte;
    while (read(hold, &byte, 1) != 0 && errno == EINTR) {
    }
    removeTree(profile);
}

}  // namespace

int main(int argc, char **argv) {
    std::string text;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--view-text") text = argv[i + 1];

    const char *tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavix-writer.XXXXXX";
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (mkdtemp(folder.data()) == nullptr) return 1;
    const std::string profile = folder.data();
    const std::string document = profile + "/document.fodt";
    if (mkdir((profile + "/user").c_str(), 0700) != 0 ||
        !writeFile(profile + "/user/registrymodifications.xcu", kDeskOfficeSettings) ||
        !writeFile(document, documentOf(text)))
        return 1;

    setenv("SAL_USE_VCLPLUGIN", "gtk3", 1);
    std::string installation = "-env:UserInstallation=file://" + profile;
    // On a new profile the word processor sets it up and asks to be started
    // again (its own launcher would restart it): that first run goes here,
    // asked to end once it is up, so that the run exec'd below is the one
    // that stays.
    pid_t setup = fork();
    if (setup < 0) return 1;
    if (setup == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execl(kProgram, kProgram, installation.c_str(), "--norestore", "--nologo",
              "--terminate_after_init", (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    while (waitpid(setup, &status, 0) < 0 && errno == EINTR) {
    }

    // The hold pipe's write end goes with the word processor (no
    // close-on-exec): the helper reads its end when the word processor ends.
    int hold[2];
    if (pipe(hold) != 0) return 1;
    fflush(stdout);
    pid_t self = getpid();
    pid_t helper = fork();
    if (helper < 0) return 1;
    if (helper == 0) {
        close(hold[1]);
        // A process of its own group, so that a signal to the word
        // processor's group leaves the clean-up to run.
        setsid();
        watch(self, STDOUT_FILENO, hold[0], profile);
        _exit(0);
    }
    close(hold[0]);
    // Only the helper writes the ready line: the word processor's own
    // output goes to standard error.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execl(kProgram, kProgram, installation.c_str(), "--norestore", "--nologo", "--nodefault",
          "--writer", document.c_str(), (char *)nullptr);
    return 127;
}

// PlatApps over GIO: desktop entries, the shared MIME database and default
// handlers. See PlatApps.h.
#include "platform/apps/PlatApps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstring>
#include <mutex>
#include <string>

// Module state.
static struct {
    std::mutex mu;              // guards provider and installed
    PlatAppsProvider provider;  // a test's provider, when installed
    bool installed;             // whether provider replaces GIO
} gApps;

// Starts app with files (a list of GFile, may be null); takes app.
static int launch(GAppInfo *app, GList *files) {
    if (app == nullptr) return 0;
    GError *error = nullptr;
    // No launch context: the program starts without startup notification,
    // in our environment, as GIO detaches it.
    int ok = g_app_info_launch(app, files, nullptr, &error) ? 1 : 0;
    if (error != nullptr) g_error_free(error);
    g_object_unref(app);
    return ok;
}

// The application whose displayed name is name; null when none.
static GAppInfo *findByName(const char *name) {
    GAppInfo *found = nullptr;
    GList *all = g_app_info_get_all();
    for (GList *item = all; item != nullptr && found == nullptr; item = item->next) {
        GAppInfo *app = G_APP_INFO(item->data);
        const char *appName = g_app_info_get_name(app);
        if (appName != nullptr && strcmp(appName, name) == 0) found = G_APP_INFO(g_object_ref(app));
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

static int gioLaunchById(const char *id, const char *name) {
    GAppInfo *app = nullptr;
    // An id is a name in the entries' table, never a path to a file.
    if (id != nullptr && id[0] != '\0' && strchr(id, '/') == nullptr) {
        std::string desktopId = id;
        if (!g_str_has_suffix(id, ".desktop")) desktopId += ".desktop";
        GDesktopAppInfo *info = g_desktop_app_info_new(desktopId.c_str());
        if (info != nullptr) app = G_APP_INFO(info);
    }
    if (app == nullptr && name != nullptr && name[0] != '\0') app = findByName(name);
    return launch(app, nullptr);
}

static int gioLaunchForExtension(const char *extension) {
    if (extension == nullptr) return 0;
    if (extension[0] == '.') extension++;
    if (extension[0] == '\0' || strchr(extension, '/') != nullptr) return 0;
    // The database matches file names: a name with only the extension.
    std::string fileName = std::string("x.") + extension;
    gboolean uncertain = TRUE;
    gchar *type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
    GAppInfo *app = nullptr;
    // An unknown extension gives the generic type; its handler would be a
    // guess.
    if (type != nullptr && !uncertain && !g_content_type_is_unknown(type)) {
        app = g_app_info_get_default_for_type(type, FALSE);
    }
    g_free(type);
    return launch(app, nullptr);
}

// The default handler of the file at path, with the file into *file (the
// caller unrefs it); null when the file is missing or nothing takes it.
static GAppInfo *defaultHandler(const char *path, GFile **file) {
    *file = nullptr;
    if (path == nullptr || path[0] == '\0') return nullptr;
    // A GFile made from a path is absolute, whatever the path looks like.
    *file = g_file_new_for_path(path);
    GError *error = nullptr;
    GAppInfo *app = g_file_query_default_handler(*file, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return app;
}

static int gioLaunchForFile(const char *path) {
    GFile *file = nullptr;
    GAppInfo *app = defaultHandler(path, &file);
    if (file != nullptr) g_object_unref(file);
    return launch(app, nullptr);
}

static int gioOpenFile(const char *path) {
    GFile *file = nullptr;
    GAppInfo *app = defaultHandler(path, &file);
    GList files = {file, nullptr, nullptr};
    int ok = launch(app, app != nullptr ? &files : nullptr);
    if (file != nullptr) g_object_unref(file);
    return ok;
}

// The provider that answers now: a test's, or GIO's.
static PlatAppsProvider current() {
    std::lock_guard<std::mutex> lock(gApps.mu);
    if (gApps.installed) return gApps.provider;
    return PlatAppsProvider{gioLaunchById, gioLaunchForExtension, gioLaunchForFile, gioOpenFile};
}

void PlatApps_Install(const PlatAppsProvider *provider, PlatAppsProvider *previous) {
    std::lock_guard<std::mutex> lock(gApps.mu);
    if (previous != nullptr) *previous = gApps.installed ? gApps.provider : PlatAppsProvider{};
    gApps.installed = provider != nullptr;
    gApps.provider = provider != nullptr ? *provider : PlatAppsProvider{};
}

int PlatApps_LaunchById(const char *id, const char *name) {
    PlatAppsProvider p = current();
    return p.launchById != nullptr && p.launchById(id, name) ? 1 : 0;
}

int PlatApps_LaunchForExtension(const char *extension) {
    PlatAppsProvider p = current();
    return p.launchForExtension != nullptr && p.launchForExtension(extension) ? 1 : 0;
}

int PlatApps_LaunchForFile(const char *path) {
    PlatAppsProvider p = current();
    return p.launchForFile != nullptr && p.launchForFile(path) ? 1 : 0;
}

int PlatApps_OpenFile(const char *path) {
    PlatAppsProvider p = current();
    return p.openFile != nullptr && p.openFile(path) ? 1 : 0;
}

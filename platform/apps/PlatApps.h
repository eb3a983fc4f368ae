// PlatApps: finding and starting the desktop's applications the desktop's
// own way, through its desktop entries and shared MIME database (GIO).
//
// An application is named by its desktop-entry id ("org.example.Editor" or
// "org.example.Editor.desktop"), looked up in the "applications" folders of
// the XDG data folders (XDG_DATA_HOME, then XDG_DATA_DIRS). A document type
// is a file-name extension, turned into a MIME type by the shared MIME
// database and then into that type's default application (mimeapps.list,
// else an entry that lists the type). A document's application is the
// default handler of the file's own type.
//
// Applications start as the entry's Exec line says, as an argument vector
// (never through a shell); a document is handed over as one argument of its
// own, in absolute form, so that a name like "-x" or one with spaces and
// shell characters arrives unchanged and is never read as an option. GIO
// detaches the started program (nobody has to collect it). The lookups
// read the XDG folders as they were when the process first asked.
//
// A test may put a provider of its own behind the calls (PlatApps_Install);
// without one, the calls go to GIO. Any thread.
#pragma once

// What a provider answers; each entry returns 1 on success, 0 on failure.
// An entry left null fails.
struct PlatAppsProvider {
    int (*launchById)(const char *id, const char *name);
    int (*launchForExtension)(const char *extension);
    int (*launchForFile)(const char *path);
    int (*openFile)(const char *path);
};

// Installs provider (copied); null puts the desktop's own (GIO) back. The
// one replaced goes into *previous when previous is not null (all entries
// null when GIO was in place), so that a test can put it back.
void PlatApps_Install(const PlatAppsProvider *provider, PlatAppsProvider *previous);

// Starts the application of desktop-entry id (".desktop" added when
// missing), without documents. When id is null or names no entry and name
// is not null, the application whose displayed name is exactly name starts
// instead. 1 when it started; 0 when none was found (ids with a "/", empty
// ids and names are never found) or it could not start.
int PlatApps_LaunchById(const char *id, const char *name);

// Starts the default application for files with the extension (UTF-8,
// with or without its leading "."), without documents. 0 when the MIME
// database does not know the extension for certain, no application takes
// the type, or it could not start.
int PlatApps_LaunchForExtension(const char *extension);

// Starts the default application for the existing file or folder at path
// (UTF-8; relative to the current folder unless absolute), without opening
// it. 0 when path names nothing, no application takes its type, or it
// could not start.
int PlatApps_LaunchForFile(const char *path);

// Opens the existing file at path (as PlatApps_LaunchForFile) with its
// default application. 0 when path names nothing, no application takes its
// type, or it could not start.
int PlatApps_OpenFile(const char *path);

// Launching programs and asking processes to quit.
//
// Paths are UTF-8; a leading "~" is replaced by the home folder into a
// buffer of kLchSvPathBytes bytes, and a path whose expanded form does not
// fit fails. Programs start in the background (a session of their own,
// collected by the platform layer when they end); the caller goes on at
// once. Every function returns 1 on success and 0 on failure and writes no
// trace line.
//
// What Linux has in place of the desktop services: a program is named by
// its file's path, by its name in PATH or by its desktop-entry id; document
// types are file-name extensions, which the shared MIME database maps to
// their default application; a document opens with the default application
// of its type (platform/apps/PlatApps.h, which hands the document over as
// one absolute path, never as an option or through a shell); a quit request
// is SIGTERM. Closing a program's main window asks the desktop layer
// (platform/PlatFront.h) and fails while it is not installed.
#pragma once

#include "MapCommon/MOP.h"

// Size of the buffer paths are expanded into, terminator included.
enum { kLchSvPathBytes = 255 };

// Longest application name LchSv_LaunchWithApplicationName takes, in
// bytes.
enum { kLchSvMaxApplicationNameBytes = 215 };

// Writes path into out (kLchSvPathBytes bytes) with a leading "~" replaced
// by the home folder without its final "/" (so "~/x" gives "<home>/x");
// other paths are copied. On failure (a null path, no home, too long) out
// receives "" (when out is not null).
void LchSv_GetAbsoluteUserPath(const char *path, char *out);

// Starts the program at path ("~" expanded), without arguments.
int LchSv_LaunchWithFullPathName(const char *path);

// Starts the program that the file URL names: "file://" followed by an
// empty host or "localhost" and the absolute path, with %XX escapes
// decoded. Other URLs fail.
int LchSv_LaunchWithURLRef(const char *fileUrl);

// Starts the application whose desktop-entry id is identifier (for
// example "org.example.Editor"; ".desktop" may be given or not), or, when
// identifier is null or names no entry and name is not null, the one whose
// displayed name is name. No document is opened.
int LchSv_LaunchWithBundleIdentifier(const char *identifier, const char *name);

// Starts the default application for documents with the file-name
// extension (without its "."; a leading "." is allowed). No document is
// opened. Fails for an extension the MIME database does not know.
int LchSv_LaunchWithDocExtension(const char *extension);

// Starts the default application for the document at path ("~" expanded;
// any other path is taken as a path, relative to the current folder unless
// absolute, even when it begins with "-"). The document is not opened.
// Fails when path names nothing or no application takes it.
int LchSv_LaunchWithDocPathName(const char *path);

// Starts the program of that name, found in PATH. Fails for a name that is
// empty, holds a "/", or is longer than kLchSvMaxApplicationNameBytes.
int LchSv_LaunchWithApplicationName(const char *name);

// Opens the file at path ("~" expanded; otherwise as for
// LchSv_LaunchWithDocPathName) with its default application. Fails without
// starting anything when the path names nothing or a folder, or when no
// application takes the file.
int LchSv_OpenDocByFinder(const char *path);

// Asks the process's main window to close, as its close button would, and
// returns without waiting. 1 when the request was delivered; 0 when
// accessibility is not available (MOP_IsAXAPIAvailable), for no process
// (null, or a low half of 0), or when the process has no window that takes
// the request.
int LchSv_CloseProcessMainWindow(const MOPProcessNumber *psn);

// Asks the process to quit (SIGTERM) without waiting for it. Fails for no
// process (null, or a low half of 0) and when the request cannot be sent.
int LchSv_QuitProcessViaAppleEvent(const MOPProcessNumber *psn);

// Path and file-name functions: file paths handled as text. Joining folders
// and file names, cutting off the last component or the extension, and
// normalising separators, in two parallel sets with the same rules:
// - UCS2_ functions that change a terminated UTF-16 path in place;
// - FlexStr_ templates over CFlexStr<char> and CFlexStr<unsigned short>.
//
// Terms:
// - Separator: '/' or '\'. A path keeps its own kind of separator.
// - Last component: the text after the last separator that precedes the
//   trailing separators; the trailing separators belong to it ("/a/b/" has
//   the last component "b/").
// - Extension: the last '.' of the last component and what follows it, when
//   at least one character follows and the character before it is none of
//   '.', '/', '\'; a name that begins with '.' at the very start of the path
//   (".profile") is its own extension. "a..b", "dir/.x", "name." and "."
//   have none.
//
// Standardising (UCS2_StandardizePath, FlexStr_StandardizePath) is plain
// text work, in this order: remove every LF, CR and '?'; trim white space
// (UCS2Map_IsWhiteSpace) at both ends; take the kind of the first separator
// as the path's separator ('/' when there is none); collapse doubled
// separators of that kind (the first place where two stand together keeps
// exactly two, so a leading "//" survives; every later run becomes one);
// append the separator to a non-empty path that does not end with it. It
// looks at no file system and expands nothing ("~" stays "~").
//
// The in-place functions that lengthen a path (append, set extension,
// standardise) rely on the caller for room; each says how much.
//
// No state; every function works only on the caller's memory.
#pragma once

#include "MapCommon/FlexStr.h"

// ---------------------------------------------------------------------------
// UTF-16 paths in place

// The start of the last component inside wszPath: the whole path when no
// separator precedes the last component or the path is only separators;
// null for null.
const unsigned short *UCS2_FindLastPathComponent(const unsigned short *wszPath);
unsigned short *UCS2_FindLastPathComponent(unsigned short *wszPath);

// Writes a terminator where the last component starts ("a/b" becomes "a/",
// "abc" becomes empty). Returns wszPath (null stays null).
unsigned short *UCS2_RemoveLastPathComponent(unsigned short *wszPath);

// Standardises wszPath as described above. Room: one unit more than the
// path (with its terminator) takes. Returns wszPath (null stays null).
unsigned short *UCS2_StandardizePath(unsigned short *wszPath);

// Skips the leading separators of wszComponent; when nothing remains the
// path is unchanged. Otherwise standardises wszPath and appends the rest of
// the component without its CR, LF and '?' units. Room: length(path) + 1 +
// length(component) + 1 units. wszComponent must not lie inside wszPath.
// Returns wszPath; a null path or component changes nothing.
unsigned short *UCS2_AppendPathComponent(unsigned short *wszPath,
                                         const unsigned short *wszComponent);

// The extension's dot inside wszPath, or null (also for null).
const unsigned short *UCS2_FindFileExtension(const unsigned short *wszPath);
unsigned short *UCS2_FindFileExtension(unsigned short *wszPath);

// Removes the path's extension, then every trailing '.', then appends '.'
// and wszExtension without its leading dots (when nothing remains of it,
// nothing is appended). A null path, a null or empty extension changes
// nothing. Room: length(path) + 1 + length(extension) + 1 units. Returns
// wszPath.
unsigned short *UCS2_SetFileExtension(unsigned short *wszPath, const unsigned short *wszExtension);

// Writes a terminator at the extension's dot, when there is one. Returns
// wszPath (null stays null).
unsigned short *UCS2_RemoveFileExtension(unsigned short *wszPath);

// ---------------------------------------------------------------------------
// Reference-counted paths (T is char or unsigned short). When memory runs
// out, a function stops at the change it cannot make and leaves the string
// valid.

// Index of the last component's first element; 0 when there is none.
template <class T>
int FlexStr_FindLastPathComponent(const CFlexStr<T> &str);

// Keeps the text before the last component, its separator included; a path
// whose last component starts at index 0 becomes empty. Returns str.
template <class T>
CFlexStr<T> &FlexStr_RemoveLastPathComponent(CFlexStr<T> &str);

// Standardises str as described above; separators of the other kind are
// replaced by the path's separator first. Returns str.
template <class T>
CFlexStr<T> &FlexStr_StandardizePath(CFlexStr<T> &str);

// As UCS2_AppendPathComponent, with FlexStr_StandardizePath. The component
// (terminated; S is char or unsigned short) is first converted element by
// element: bytes widened by zero extension, units narrowed to their low byte,
// an element that converts to 0 dropped; the rules then apply to the
// converted text. A null component changes nothing. Returns str.
template <class T, class S>
CFlexStr<T> &FlexStr_AppendPathComponent(CFlexStr<T> &str, const S *component);

// Index of the extension's dot, -1 when there is none.
template <class T>
int FlexStr_FindFileExtension(const CFlexStr<T> &str);

// Keeps the text before the extension's dot. Returns str.
template <class T>
CFlexStr<T> &FlexStr_RemoveFileExtension(CFlexStr<T> &str);

// All instances live in UCS2Path.cpp.
extern template int FlexStr_FindLastPathComponent<char>(const CFlexStr<char> &);
extern template int FlexStr_FindLastPathComponent<unsigned short>(const CFlexStr<unsigned short> &);
extern template CFlexStr<char> &FlexStr_RemoveLastPathComponent<char>(CFlexStr<char> &);
extern template CFlexStr<unsigned short> &FlexStr_RemoveLastPathComponent<unsigned short>(
    CFlexStr<unsigned short> &);
extern template CFlexStr<char> &FlexStr_StandardizePath<char>(CFlexStr<char> &);
extern template CFlexStr<unsigned short> &FlexStr_StandardizePath<unsigned short>(
    CFlexStr<unsigned short> &);
extern template CFlexStr<char> &FlexStr_AppendPathComponent<char, char>(CFlexStr<char> &,
                                                                        const char *);
extern template CFlexStr<char> &FlexStr_AppendPathComponent<char, unsigned short>(
    CFlexStr<char> &, const unsigned short *);
extern template CFlexStr<unsigned short> &FlexStr_AppendPathComponent<unsigned short, char>(
    CFlexStr<unsigned short> &, const char *);
extern template CFlexStr<unsigned short>
    &FlexStr_AppendPathComponent<unsigned short, unsigned short>(CFlexStr<unsigned short> &,
                                                                 const unsigned short *);
extern template int FlexStr_FindFileExtension<char>(const CFlexStr<char> &);
extern template int FlexStr_FindFileExtension<unsigned short>(const CFlexStr<unsigned short> &);
extern template CFlexStr<char> &FlexStr_RemoveFileExtension<char>(CFlexStr<char> &);
extern template CFlexStr<unsigned short> &FlexStr_RemoveFileExtension<unsigned short>(
    CFlexStr<unsigned short> &);

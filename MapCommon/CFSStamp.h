// File stamps: a stream of a container file that records a file name and a
// time stamp. Every saver of a whole-file container appends one under the
// name "FILE_INFO" with the saved file's own name and the time of saving;
// loaders read it back to show or compare them. The vocabulary file uses the
// same form under "DEPENDENT_FILE" for the dictionary it depends on.
//
// Stream form (the container's string encoding, little-endian):
//   offset  size     content
//   0       4        name length n, uint32, in UTF-16 units (1 to 63)
//   4       1        width, 2
//   5       2n       name, UTF-16; for "FILE_INFO" the last component of
//                    the saved file's path
//   5 + 2n  4        stamp length m, uint32 (1 to 31)
//   9 + 2n  1        width, 2
//   10 + 2n 2m       time stamp, UTF-16; written here as local time
//                    "%d-%m-%Y %H:%M:%S" (19 characters)
// The stream is appended with no reserved area, so it is sized by what is
// written; it can be rewritten in place only with strings that fit.
//
// Stream names are 8-bit; buffers are caller-owned: a name buffer holds at
// least kCFSStampNameCapacity units, a stamp buffer kCFSStampTimeCapacity.
// Every function traces its failure on channel 1 and leaves any stream it
// opened closed.
#pragma once

class CFSFile;

// Longest name and time stamp in units, and the buffers that hold them with
// their terminator.
enum {
    kCFSStampNameMaxUnits = 63,
    kCFSStampTimeMaxUnits = 31,
    kCFSStampNameCapacity = 64,
    kCFSStampTimeCapacity = 32
};

// Appends a stamp stream named stream (open, writable file) with the last
// component of path (the characters after the last '/' or '\'; a path
// ending in a separator gives that separator) and the current local time.
// Copies both into nameOut / stampOut when given. Returns 0, or the
// append's or write's code, 7 when none.
int CFS_AppendFileStampStream(CFSFile *file, const char *stream, const unsigned short *path,
                              unsigned short *nameOut, unsigned short *stampOut);

// Appends a stamp stream with the given name (1 to 63 units) and time stamp
// (at most 31 units; the current time when null or empty). Returns 0, or
// the append's or write's code, 7 when none.
int CFS_AppendFileInfoStream(CFSFile *file, const char *stream, const unsigned short *name,
                             const unsigned short *stamp);

// Reads both strings of an open file's stamp stream; a name must have 1 to
// 63 units and a stamp 1 to 31, none of them NUL. Copies them, terminated, into the buffers
// given (at least one must be). Returns 1, or 0; nameOut may then already
// hold the name.
int CFS_ReadFileInfoStream(CFSFile *file, const char *stream, unsigned short *nameOut,
                           unsigned short *stampOut);

// Rewrites an existing stamp stream of a writable file in place. A null or
// empty name or stamp keeps the stored one (at least one must be given); a
// new name may not be longer than the stored one, and the two strings
// must fit in the stream, so nothing is changed when they do not. Returns
// 1 or 0.
int CFS_WriteFileInfoStream(CFSFile *file, const char *stream, const unsigned short *name,
                            const unsigned short *stamp);

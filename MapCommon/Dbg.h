// Debug trace client: every program of the suite writes its diagnostic lines
// through these functions. A line travels as one message to the local port
// "com.ZETTREL.DBG", which the trace window owns.
//
// Wire form of one line (one port message):
//   message id : the channel, 0 for Dbg, n for Dbg1..Dbg8 (signed 32-bit)
//   data       : U+FEFF, then the UTF-16 units of the formatted line, all in
//                the sender's byte order; no terminator, no length field.
//                A line of n units is 2 + 2n bytes.
//   reply      : none is asked for.
//
// A trace line never blocks the program that writes it: the process keeps
// one connection to the trace window and writes each line without waiting.
// A line the window cannot take at once (it is busy or stopped reading) is
// dropped and counted (Dbg_GetDroppedLineCount); the first line that goes
// out again is preceded, on the same channel, by one line
// "Dbg: <n> trace lines were dropped\n". Lines lost because no trace
// window runs (any more) are not counted.
//
// A process decides once, at its first line, whether the trace window runs.
// If it did not, nothing is ever formatted or sent by that process, even when
// the trace window starts later. The trace window itself (process name
// exactly "ZETTREL") never sends.
//
// The port layer only connects processes of the same user, so what the user
// types and what is traced never reaches another account.
//
// Format rules (8-bit ASCII formats only; a format with a byte above 127
// sends nothing):
//   %s, %hs        NUL-terminated 8-bit text, read as UTF-8
//   %S, %ls, %lS   NUL-terminated UTF-16 text (const unsigned short*)
//   %@             the description of an object, passed as UTF-8 text
//   %c             one character (an int, low 16 bits)
//   numbers        as printf: %d and %i take an int, %ld a 64-bit long, ...
#pragma once

#include <cstdarg>

// The nine channels. No result; nothing is ever reported to the caller.
// They are not marked printf-like: %S takes UTF-16 text here, which the
// compiler's printf check would reject.
void Dbg(const char *format, ...);
void Dbg1(const char *format, ...);
void Dbg2(const char *format, ...);
void Dbg3(const char *format, ...);
void Dbg4(const char *format, ...);
void Dbg5(const char *format, ...);
void Dbg6(const char *format, ...);
void Dbg7(const char *format, ...);
void Dbg8(const char *format, ...);

// First-use set-up: decides whether the trace window runs and whether this
// process is the trace window. Runs once; later calls do nothing.
void Bbg_Init();

// Formats one line and sends it as one message on the given channel.
void Dbg_Output(int channel, const char *format, va_list arguments);

// Lines this process dropped since it started because the trace window
// could not take them at once. Any thread.
unsigned long long Dbg_GetDroppedLineCount();

// Assertion report: prints "Failed assertion in %s at line %d: %s\n" to
// standard output and sends the same line on channel 1.
void Dbg_ReportAssertion(const char *file, int line, const char *condition);

// Assertion that does not stop the program: on a false condition it reports
// and execution goes on with the code that follows.
#define MC_ASSERT(condition)                                     \
    do {                                                         \
        if (!(condition)) {                                      \
            Dbg_ReportAssertion(__FILE__, __LINE__, #condition); \
        }                                                        \
    } while (0)

// Assertion for a violated precondition that must stop the program (the read
// accessors of the reference-counted strings and the text-bridge checks).
#define MC_ASSERT_FATAL(condition)                               \
    do {                                                         \
        if (!(condition)) {                                      \
            Dbg_ReportAssertion(__FILE__, __LINE__, #condition); \
            Dbg_AbortAfterAssertion();                           \
        }                                                        \
    } while (0)

[[noreturn]] void Dbg_AbortAfterAssertion();

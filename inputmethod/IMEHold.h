// IMEHold: the user's keys that the input method holds back from its client
// while the main program is busy with an edit of its own, so that no key of
// the user lands in the middle of it, is taken for one of the program's
// keys, or comes before a correction of the key just typed.
//
// Design
// - A hold begins when the input method reports a key that the main program
//   may answer by typing: a hot key (a number key chooses a word), or a key
//   typed while the shared table asks for it (the program may correct that
//   key, e.g. a full stop after a chosen word). The hold names the sequence
//   number of that key's message and lasts until the main program says it
//   has handled that message (release with a sequence number at or after
//   it, modulo 256), or until its deadline passes: a main program that hangs
//   or quits delays the user's keys, it never loses them.
// - The main program announces the keys it is about to type (expect). A
//   key whose record character is the next one announced is the program's
//   and goes on at once; any other key during a hold is the user's and is
//   queued, press and release, in order. When the last announced key has
//   come, the expectation is done (the input method says so, and the main
//   program ends its insertion and lets the held keys go).
// - A key the program announced but that comes in another form (a layout
//   quirk) is queued as the user's; the held keys still go on in order when
//   the hold ends, so the text comes out right either way.
// - The queue holds what the input method needs to give a key on later: the
//   client's context (opaque here) and the key event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/desktop/PlatIMEngine.h"

// Seconds a hold lasts at most when the main program never lets it go.
inline constexpr double kIMEHoldSeconds = 2.0;
// Units the main program may announce at once; more are not expected.
inline constexpr size_t kIMEHoldMaxExpected = 4096;

class IMEHold {
public:
    struct Held {
        PlatIMContext *context;  // the client the key came from (not owned)
        PlatIMKeyEvent key;
    };

    // Begins a hold, or extends one, until the main program has handled
    // the key message numbered sequence; the deadline is on the caller's
    // clock (seconds).
    void begin(uint8_t sequence, double deadline);
    bool holding() const { return m_holding; }
    double deadline() const { return m_deadline; }
    // The main program has handled every key message up to seen: true when
    // that ends the hold (a release for an earlier message ends nothing).
    bool release(uint8_t seen);
    // Ends the hold whatever it waits for (deadline, focus lost); the
    // expectation goes with it. Queued keys stay until taken.
    void end();

    // The keys the program is about to type, as record characters. An
    // empty or oversized announcement expects nothing.
    void expect(const unsigned short *units, size_t nUnits);
    bool expecting() const { return m_next < m_expected.size(); }
    // Whether character is the program's next announced key; taken from the
    // announcement when it is. *done is set when it was the last one.
    bool takeExpected(unsigned short character, bool *done);

    // Queues a key of the user's; true. False when the queue is full (the
    // caller lets the key go on rather than lose it).
    bool push(PlatIMContext *context, const PlatIMKeyEvent &key);
    bool hasHeld() const { return !m_queue.empty(); }
    Held pop();
    // Whether a press of xKeyCode is queued (its release is queued too).
    bool holdsPressOf(unsigned int xKeyCode) const;
    // Takes out a client's keys (it is gone, or they must reach it now),
    // in their order.
    std::vector<Held> takeContext(const PlatIMContext *context);

private:
    bool m_holding = false;
    uint8_t m_sequence = 0;  // the message the hold waits to be handled
    double m_deadline = 0;
    std::vector<unsigned short> m_expected;
    size_t m_next = 0;  // index of the next announced key in m_expected
    std::deque<Held> m_queue;
};

// Whether the key message numbered seen comes at or after the one numbered
// sequence, counting modulo 256 (at most 127 messages apart).
bool IMEHold_SequenceReached(uint8_t seen, uint8_t sequence);

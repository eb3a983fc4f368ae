// IMEHold: the keys held back from a client while the main program edits.
#include "inputmethod/IMEHold.h"

#include <algorithm>

namespace {

// Keys queued at most: far more than anyone types in a hold's two seconds.
const size_t kMaxHeld = 512;

}  // namespace

bool IMEHold_SequenceReached(uint8_t seen, uint8_t sequence) {
    return (uint8_t)(seen - sequence) < 128;
}

void IMEHold::begin(uint8_t sequence, double deadline) {
    // An extended hold waits for the later message: the main program
    // handles them in order.
    m_holding = true;
    m_sequence = sequence;
    m_deadline = deadline;
}

bool IMEHold::release(uint8_t seen) {
    if (!m_holding || !IMEHold_SequenceReached(seen, m_sequence)) return false;
    end();
    return true;
}

void IMEHold::end() {
    m_holding = false;
    m_expected.clear();
    m_next = 0;
}

void IMEHold::expect(const unsigned short *units, size_t nUnits) {
    m_expected.clear();
    m_next = 0;
    if (units == nullptr || nUnits > kIMEHoldMaxExpected) return;
    m_expected.assign(units, units + nUnits);
}

bool IMEHold::takeExpected(unsigned short character, bool *done) {
    if (done != nullptr) *done = false;
    if (!expecting()) return false;
    unsigned short next = m_expected[m_next];
    // A line break is typed with Return, which reports a carriage return.
    if (next == '\n') next = '\r';
    if (character != next) return false;
    ++m_next;
    if (!expecting()) {
        m_expected.clear();
        m_next = 0;
        if (done != nullptr) *done = true;
    }
    return true;
}

bool IMEHold::push(PlatIMContext *context, const PlatIMKeyEvent &key) {
    if (m_queue.size() >= kMaxHeld) return false;
    m_queue.push_back(Held{context, key});
    return true;
}

IMEHold::Held IMEHold::pop() {
    Held front = m_queue.front();
    m_queue.pop_front();
    return front;
}

bool IMEHold::holdsPressOf(unsigned int xKeyCode) const {
    return std::any_of(m_queue.begin(), m_queue.end(), [xKeyCode](const Held &held) {
        return !held.key.isRelease && held.key.xKeyCode == xKeyCode;
    });
}

std::vector<IMEHold::Held> IMEHold::takeContext(const PlatIMContext *context) {
    std::vector<Held> taken;
    std::deque<Held> others;
    for (const Held &held : m_queue) {
        if (held.context == context) {
            taken.push_back(held);
        } else {
            others.push_back(held);
        }
    }
    m_queue.swap(others);
    return taken;
}

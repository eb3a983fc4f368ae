// Word-frequency lists in JSON: a small strict reader for the one shape of
// JSON the list has. See WordFreqJson.h for what is accepted.
#include "tools/WordFreqJson.h"

#include <new>

#include "MapCommon/TFIO.h"

namespace {

// The reading position in the text; `failed` is set at the first damage and
// `pos` then stays where the damage was found.
struct Cursor {
    // Borrowed from the caller. The end is known from nUnits alone, so no terminator is needed.
    const unsigned short *text;
    size_t nUnits;
    size_t pos;
    bool failed;
};

// Returns false so that a caller can report damage and leave in one statement. It doesn't move
// pos, so pos must already stand where the error is to be reported.
bool fail(Cursor &c) {
    c.failed = true;
    return false;
}

bool atEnd(const Cursor &c) { return c.pos >= c.nUnits; }

// The 0 returned at the end may also be a real unit of the text. Callers that compare with a
// variable unit or then step forward therefore test atEnd as well.
unsigned short peek(const Cursor &c) { return atEnd(c) ? 0 : c.text[c.pos]; }

// Takes only the four white space units of JSON; any other kind is left in place and becomes
// damage at the next check.
void skipSpace(Cursor &c) {
    while (!atEnd(c)) {
        unsigned short u = c.text[c.pos];
        if (u != ' ' && u != '\t' && u != '\n' && u != '\r') return;
        ++c.pos;
    }
}

// Takes the unit u (after white space), else damage.
bool expect(Cursor &c, unsigned short u) {
    // On a mismatch pos is left behind the white space, on the offending unit.
    skipSpace(c);
    if (atEnd(c) || c.text[c.pos] != u) return fail(c);
    ++c.pos;
    return true;
}

int hexValue(unsigned short u) {
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Reads a string starting at its opening quote into *out (null: the string
// is only checked).
bool readString(Cursor &c, CFlexStr<unsigned short> *out) {
    if (!expect(c, '"')) return false;
    // Emptied first, so that one string object can be reused for several reads.
    if (out != nullptr) out->Empty();
    while (!atEnd(c)) {
        unsigned short u = c.text[c.pos];
        if (u == '"') {
            ++c.pos;
            return true;
        }
        // Raw control units are not allowed inside a JSON string; they have to be written as
        // escapes.
        if (u < 0x20) return fail(c);
        if (u == '\\') {
            // A backslash as the last unit has nothing to escape. pos still stands on the
            // backslash here and in the other escape errors, so these are reported at its start.
            if (c.pos + 1 >= c.nUnits) return fail(c);
            unsigned short e = c.text[c.pos + 1];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    u = e;
                    break;
                case 'b':
                    u = 0x08;
                    break;
                case 'f':
                    u = 0x0C;
                    break;
                case 'n':
                    u = 0x0A;
                    break;
                case 'r':
                    u = 0x0D;
                    break;
                case 't':
                    u = 0x09;
                    break;
                case 'u': {
                    // The whole escape takes six units: the backslash, the 'u' and four digits.
                    // All must lie inside the text before the digits are read.
                    if (c.pos + 6 > c.nUnits) return fail(c);
                    int value = 0;
                    for (size_t k = 2; k < 6; ++k) {
                        int digit = hexValue(c.text[c.pos + k]);
                        if (digit < 0) return fail(c);
                        value = value * 16 + digit;
                    }
                    // A NUL would end the word early in every C-style API.
                    if (value == 0) return fail(c);
                    // Each escape yields one UTF-16 unit. A surrogate pair written as two escapes
                    // is thus appended as two units in a row and needs no joining; a lone
                    // surrogate is not refused.
                    u = static_cast<unsigned short>(value);
                    // Passes the four digits only; the backslash and the 'u' are passed by the
                    // common step of 2 below.
                    c.pos += 4;
                    break;
                }
                default:
                    return fail(c);
            }
            c.pos += 2;
        } else {
            ++c.pos;
        }
        if (out != nullptr) {
            int nBefore = out->GetLength();
            *out += u;
            if (out->GetLength() != nBefore + 1) return fail(c);  // out of memory
        }
    }
    // The text ended before the closing quote.
    return fail(c);
}

// Reads a number as JSON writes it; *count (may be null) receives it when it
// is a whole number within range, and a number of any other form is damage
// when count is given.
bool readNumber(Cursor &c, unsigned long long *count) {
    skipSpace(c);
    size_t start = c.pos;
    bool whole = true;
    if (peek(c) == '-') {
        // A sign rules the number out as a count, even for "-0", but it stays valid where the
        // value is only skipped.
        whole = false;
        ++c.pos;
    }
    size_t digitsStart = c.pos;
    unsigned long long value = 0;
    bool inRange = true;
    while (!atEnd(c) && peek(c) >= '0' && peek(c) <= '9') {
        unsigned digit = peek(c) - '0';
        // Tests before multiplying, so value never exceeds the limit or wraps. If the limit were
        // 100, value 10 with digit 0 passes (10 is not above 100 / 10), while digit 1 fails (10 is
        // above 99 / 10 = 9). After that the digits are still read, but value no longer changes.
        if (value > (kWordFreqJsonMaxCount - digit) / 10) inRange = false;
        if (inRange) value = value * 10 + digit;
        ++c.pos;
    }
    size_t nDigits = c.pos - digitsStart;
    // At least one digit is needed, and a leading zero is allowed only on its own: "0" passes,
    // "01" does not.
    if (nDigits == 0 || (nDigits > 1 && c.text[digitsStart] == '0')) {
        c.pos = start;
        return fail(c);
    }
    if (peek(c) == '.') {
        whole = false;
        ++c.pos;
        size_t fracStart = c.pos;
        while (!atEnd(c) && peek(c) >= '0' && peek(c) <= '9') ++c.pos;
        // A point needs a digit behind it, so "1." is damage.
        if (c.pos == fracStart) return fail(c);
    }
    if (peek(c) == 'e' || peek(c) == 'E') {
        // An exponent makes the number unfit as a count even when its value is whole, as in "1e3".
        whole = false;
        ++c.pos;
        if (peek(c) == '+' || peek(c) == '-') ++c.pos;
        size_t expStart = c.pos;
        while (!atEnd(c) && peek(c) >= '0' && peek(c) <= '9') ++c.pos;
        if (c.pos == expStart) return fail(c);
    }
    if (count != nullptr) {
        if (!whole || !inRange) {
            // The number was read to its end, so pos goes back to report the error at its first
            // unit.
            c.pos = start;
            return fail(c);
        }
        *count = value;
    }
    return true;
}

bool readLiteral(Cursor &c, const char *word) {
    // At the end of the text peek gives 0, which matches no letter, so a cut word such as "tru"
    // fails there. The unit after the word isn't checked here: in "truex" the caller stops at the
    // 'x'.
    for (const char *w = word; *w != '\0'; ++w, ++c.pos)
        if (peek(c) != static_cast<unsigned char>(*w) || atEnd(c)) return fail(c);
    return true;
}

// Passes over any JSON value; depth counts the arrays and objects around it.
bool skipValue(Cursor &c, int depth) {
    skipSpace(c);
    unsigned short u = peek(c);
    if (atEnd(c)) return fail(c);
    // A null target checks skipped strings by the same rules as those that are kept.
    if (u == '"') return readString(c, nullptr);
    if (u == '-' || (u >= '0' && u <= '9')) return readNumber(c, nullptr);
    if (u == 't') return readLiteral(c, "true");
    if (u == 'f') return readLiteral(c, "false");
    if (u == 'n') return readLiteral(c, "null");
    if (u != '[' && u != '{') return fail(c);
    // Bounds the recursion, and with it the stack use, however deeply the text is nested.
    if (depth >= kWordFreqJsonMaxDepth) return fail(c);
    unsigned short close = u == '[' ? ']' : '}';
    ++c.pos;
    skipSpace(c);
    // The empty container is handled before the loop. Inside the loop a value must follow every
    // comma, so "[1,]" is damage.
    if (peek(c) == close && !atEnd(c)) {
        ++c.pos;
        return true;
    }
    for (;;) {
        if (close == '}') {
            // In an object each value is preceded by a quoted name and a colon.
            if (!readString(c, nullptr) || !expect(c, ':')) return false;
        }
        if (!skipValue(c, depth + 1)) return false;
        skipSpace(c);
        if (peek(c) == ',' && !atEnd(c)) {
            ++c.pos;
            continue;
        }
        // Anything but a comma after a value has to be the bracket that matches the opening one.
        return expect(c, close);
    }
}

// Reads one element of the list: an object with "word" and "count"; depth
// counts the arrays and objects around the element.
bool readEntry(Cursor &c, int depth, WordFreqEntry &entry) {
    if (!expect(c, '{')) return false;
    bool hasWord = false, hasCount = false;
    skipSpace(c);
    if (peek(c) == '}' && !atEnd(c)) return fail(c);  // an entry without members
    CFlexStr<unsigned short> name;
    for (;;) {
        skipSpace(c);
        // After a comma this requires another name, so a trailing comma before '}' is damage.
        if (!readString(c, &name) || !expect(c, ':')) return false;
        static const unsigned short kWord[] = {'w', 'o', 'r', 'd', 0};
        static const unsigned short kCount[] = {'c', 'o', 'u', 'n', 't', 0};
        if (name.Compare(kWord) == 0) {
            skipSpace(c);
            if (peek(c) != '"') return fail(c);
            if (!readString(c, &entry.word)) return false;
            hasWord = true;
        } else if (name.Compare(kCount) == 0) {
            skipSpace(c);
            unsigned short u = peek(c);
            if (u != '-' && (u < '0' || u > '9')) return fail(c);
            if (!readNumber(c, &entry.count)) return false;
            hasCount = true;
        } else if (!skipValue(c, depth + 1)) {
            return false;
        }
        skipSpace(c);
        if (peek(c) == ',' && !atEnd(c)) {
            ++c.pos;
            continue;
        }
        if (!expect(c, '}')) return false;
        break;
    }
    if (!hasWord || !hasCount) {
        // Point at the object's end: the members were read, one is missing.
        --c.pos;
        return fail(c);
    }
    return true;
}

}  // namespace

int WordFreqJson_Parse(const unsigned short *text, size_t nUnits,
                       std::vector<WordFreqEntry> &entries, size_t *errorOffset) {
    if (errorOffset != nullptr) *errorOffset = 0;
    // A null text counts as empty, so the first expect fails at offset 0.
    Cursor c = {text, text != nullptr ? nUnits : 0, 0, false};
    // Remembers how many entries the caller already had, for the rollback on failure.
    size_t nBefore = entries.size();
    bool ok = expect(c, '[');
    if (ok) {
        skipSpace(c);
        // An empty list is valid and adds nothing.
        if (peek(c) == ']' && !atEnd(c)) {
            ++c.pos;
        } else {
            for (;;) {
                // Made anew for each element, so no word or count carries over from the one
                // before.
                WordFreqEntry entry = {CFlexStr<unsigned short>(), 0};
                if (!readEntry(c, 1, entry)) {
                    ok = false;
                    break;
                }
                try {
                    entries.push_back(entry);
                } catch (const std::bad_alloc &) {
                    ok = fail(c);
                    break;
                }
                skipSpace(c);
                if (peek(c) == ',' && !atEnd(c)) {
                    ++c.pos;
                    continue;
                }
                // After an entry only a comma or the closing bracket may follow.
                ok = expect(c, ']');
                break;
            }
        }
    }
    if (ok) {
        skipSpace(c);
        // Only white space may follow the list; anything else makes the whole text invalid.
        if (!atEnd(c)) ok = fail(c);
    }
    if (!ok) {
        // Removes the entries added by this call, so a failed parse leaves the caller's earlier
        // ones as the only content.
        entries.resize(nBefore);
        // The offset counts 16-bit units of the text, not bytes of a file.
        if (errorOffset != nullptr) *errorOffset = c.pos;
        return 0;
    }
    return 1;
}

int WordFreqJson_ReadFile(const char *utf8Path, std::vector<WordFreqEntry> &entries,
                          size_t *errorOffset) {
    if (errorOffset != nullptr) *errorOffset = 0;
    // Result 1 means that there was no file to read, for a null path as well as for one that can't
    // be opened.
    if (utf8Path == nullptr) return 1;
    TFIOHandle *file = TFIO_OpenForReadA(utf8Path, nullptr);
    if (file == nullptr) return 1;

    // Stands for every failure after the file is open: size, memory, reading or parsing. Only a
    // successful parse changes it to 0.
    int rc = 2;
    unsigned short *units = nullptr;
    long long nBytes = TFIO_NumOfBytesUnread(file);
    // An unknown or too large size is refused before any memory is requested for it.
    if (nBytes >= 0 && nBytes <= kWordFreqJsonMaxBytes) {
        // No encoding the layer reads gives more units than bytes.
        int nCapacity = static_cast<int>(nBytes) + 1;
        units = new (std::nothrow) unsigned short[nCapacity];
        int nUnits = 0;
        // The parser runs only if nothing is left unread, so a list read in part is not taken for
        // a whole one. If reading fails, *errorOffset stays 0.
        if (units != nullptr && TFIO_ReadAll(file, units, nCapacity, &nUnits) &&
            TFIO_NumOfBytesUnread(file) == 0) {
            rc = WordFreqJson_Parse(units, static_cast<size_t>(nUnits), entries, errorOffset) ? 0
                                                                                              : 2;
        }
    }
    delete[] units;
    TFIO_Close(&file);
    return rc;
}

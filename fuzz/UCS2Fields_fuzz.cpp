// Fuzz target: the delimited-field functions, which read every delimited
// text file of the suite. Splitting any line must stay inside it and hand
// out fields inside it; joining must respect its capacity; fields joined
// and split again must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/UCS2Fields.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char kDelimiters[] = {',', ';', '|', '\t', '=', ' '};

template <class C>
size_t lengthOf(const C *p) {
    size_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}

int split(unsigned short *line, unsigned short d, unsigned short **f, int cap, int *n) {
    return UCS2_SplitLine(line, d, f, cap, n);
}
int split(char *line, char d, char **f, int cap, int *n) {
    return UCS2_SplitLineA(line, d, f, cap, n);
}
int join(const unsigned short *const *f, int n, unsigned short d, unsigned short *dest, int cap,
         int *len) {
    return UCS2_AssembleLine(f, n, d, dest, cap, len);
}
int join(const char *const *f, int n, char d, char *dest, int cap, int *len) {
    return UCS2_AssembleLineA(f, n, d, dest, cap, len);
}

// Splits a copy of the units (no terminator inside) in a buffer of exactly
// their size and checks the fields.
template <class C>
void splitChecked(const std::vector<C> &units, C delimiter, int nCapacity) {
    C *line = static_cast<C *>(malloc((units.size() + 1) * sizeof(C)));
    if (line == nullptr) return;
    if (!units.empty()) memcpy(line, units.data(), units.size() * sizeof(C));
    line[units.size()] = 0;
    std::vector<C *> fields(nCapacity);
    int nCount = -1;
    int rc = split(line, delimiter, fields.data(), nCapacity, &nCount);
    if (nCount < 0 || nCount > nCapacity) abort();
    if (rc == 1 && nCount < 1) abort();
    for (int i = 0; i < nCount; ++i) {
        if (fields[i] < line || fields[i] > line + units.size()) abort();
        if (fields[i] + lengthOf(fields[i]) > line + units.size()) abort();
    }
    free(line);
}

// Joins the fields (each terminated), checks the capacity rule, splits the
// line again and compares.
template <class C>
void roundTrip(const std::vector<std::vector<C>> &fields, C delimiter) {
    std::vector<const C *> pointers;
    size_t nWorst = 1;
    for (const auto &f : fields) {
        pointers.push_back(f.data());
        nWorst += 2 * f.size() + 3;
    }
    std::vector<C> dest(nWorst);
    int nLength = -1;
    if (join(pointers.data(), (int)pointers.size(), delimiter, dest.data(), (int)dest.size(),
             &nLength) != 1) {
        abort();
    }
    if (nLength < 0 || dest[nLength] != 0 || lengthOf(dest.data()) != (size_t)nLength) abort();

    // Exactly the room it needs succeeds; one unit less fails; neither
    // writes past its capacity.
    for (int nCapacity : {nLength + 1, nLength}) {
        std::vector<C> exact(nLength + 1 + 4, (C)0x5A);
        int nExact = -1;
        int rc = join(pointers.data(), (int)pointers.size(), delimiter, exact.data(), nCapacity,
                      &nExact);
        if (rc != (nCapacity > nLength ? 1 : 0)) abort();
        if (rc == 1 && nExact != nLength) abort();
        for (size_t i = (size_t)(nCapacity > 0 ? nCapacity : 0); i < exact.size(); ++i) {
            if (exact[i] != (C)0x5A) abort();
        }
    }

    std::vector<C *> back(fields.size());
    int nCount = -1;
    if (split(dest.data(), delimiter, back.data(), (int)back.size(), &nCount) != 1) abort();
    if ((size_t)nCount != fields.size()) abort();
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t n = lengthOf(back[i]);
        if (n + 1 != fields[i].size() || memcmp(back[i], fields[i].data(), n * sizeof(C)) != 0) {
            abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const char delimiter = kDelimiters[data[0] % sizeof(kDelimiters)];
    const int nCapacity = 1 + data[1] % 64;
    data += 2;
    size -= 2;

    // Raw lines: the bytes up to the first 0, and the units likewise.
    const std::string text = FuzzTextOf(data, size);
    std::vector<char> bytes(text.begin(), text.end());
    splitChecked(bytes, delimiter, nCapacity);
    std::vector<unsigned short> units = FuzzUnitsOf(data, size);
    splitChecked(units, (unsigned short)delimiter, nCapacity);

    // Fields separated by 0 in the input.
    std::vector<std::vector<char>> fieldsA(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            fieldsA.back().push_back(0);
            fieldsA.emplace_back();
        } else {
            fieldsA.back().push_back((char)data[i]);
        }
    }
    fieldsA.back().push_back(0);
    roundTrip(fieldsA, delimiter);
    roundTrip(FuzzUnitFieldsOf(data, size), (unsigned short)delimiter);
    return 0;
}

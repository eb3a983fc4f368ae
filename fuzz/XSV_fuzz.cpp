// Fuzz target: the delimited-text lines. The parser must read any line of
// either width and answer every accessor; the maker's lines must parse back
// into the fields it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/XSV.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char kDelimiters[] = {',', ';', '|', '\t'};

template <class T>
void readAll(const XSVParser<T> &parser) {
    int nCount = parser.itemCount();
    for (int i = -1; i <= nCount; ++i) {
        bool ok;
        const T *field = parser.strAt(i);
        if ((field != nullptr) != (i >= 0 && i < nCount)) abort();
        parser.intAt(i, &ok);
        parser.ulongAt(i, &ok);
        parser.ushortAt(i, &ok);
        parser.byteAt(i, &ok);
        parser.floatAt(i, &ok);
        parser.doubleAt(i, &ok);
        parser.boolAt(i, &ok);
        int n = 0;
        parser.scanfAt(i, "%d", &n);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const char delimiter = kDelimiters[data[0] % sizeof(kDelimiters)];
    ++data;
    --size;

    std::string bytes = FuzzTextOf(data, size);
    std::vector<unsigned short> units = FuzzUnitsOf(data, size);
    units.push_back(0);

    XSVParser<char> parserA(delimiter);
    XSVParser<unsigned short> parserW((unsigned short)delimiter);
    parserA.parse(bytes.c_str());
    readAll(parserA);
    parserW.parse(units.data());
    readAll(parserW);
    parserW.parse(bytes.c_str());  // UTF-8 to UTF-16
    readAll(parserW);
    parserA.parse(units.data());  // UTF-16 to UTF-8
    readAll(parserA);

    // Fields separated by 0 in the input, made into a UTF-16 line and parsed
    // back.
    const std::vector<std::vector<unsigned short>> fields = FuzzUnitFieldsOf(data, size);
    XSVMaker<unsigned short> maker((unsigned short)delimiter);
    for (const auto &f : fields) {
        if (!maker.add(f.data())) abort();
    }
    if (parserW.parse(maker.getXsvStr()) != (int)fields.size()) abort();
    for (size_t i = 0; i < fields.size(); ++i) {
        const unsigned short *field = parserW.strAt((int)i);
        if (memcmp(field, fields[i].data(), fields[i].size() * sizeof(unsigned short)) != 0) {
            abort();
        }
    }
    return 0;
}

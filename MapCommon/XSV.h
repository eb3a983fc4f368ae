// Delimited-text lines: XSVMaker<T> builds one line of delimited text
// (comma-separated by default) field by field from strings, numbers and
// booleans; XSVParser<T> splits one such line into fields and reads them
// back as strings or typed values.
//
// T is char (8-bit text; UTF-8 wherever text of the other width is
// converted) or unsigned short (UTF-16 units). Both widths have the same
// members. Quoting and splitting are those of the delimited-field functions
// (UCS2Fields.h): a field holding the delimiter, a double quote, a line
// break or outer white space is written between double quotes with inner
// quotes doubled, and such fields are read back the same way.
//
// Text of the other width is converted with the surrogate-pairing UTF-8
// functions of the string library (UCS2_UTF16ToUTF8, UCS2_UTF8ToUTF16), so
// characters beyond U+FFFF survive a round trip.
//
// Both classes are plain values: copies are deep. Failures (exhausted
// memory, null input) add nothing, parse to 0 fields or return 0 with ok
// false; nothing is reported. An object is used by one thread at a time.
#pragma once

#include <cstdarg>
#include <type_traits>

template <class T>
class XSVMaker {
public:
    // The width of cross-width text: unsigned short for the 8-bit maker,
    // char for the UTF-16 maker.
    typedef
        typename std::conditional<std::is_same<T, char>::value, unsigned short, char>::type OtherT;

    // An empty maker (no line yet) with the delimiter ',' or the one given.
    XSVMaker();
    explicit XSVMaker(T delimiter);
    // Deep copies; a copy that cannot be allocated is left empty.
    XSVMaker(const XSVMaker &other);
    XSVMaker &operator=(const XSVMaker &other);
    // Frees the line.
    virtual ~XSVMaker();

    void setDelimiter(T delimiter) { m_delimiter = delimiter; }
    T delimiter() const { return m_delimiter; }

    // Appends one field: the delimiter first unless no field has been added
    // since construction or clear(), then text, quoted as needed (verbatim
    // false) or copied unchanged (verbatim true). text may lie inside this
    // maker's own line. Returns true when the field was added; false for a
    // null text, when memory runs out or the quoted form cannot be written
    // (the delimiter is 0, CR, LF or the double quote), and the line is then
    // exactly as it was.
    bool add(const T *text, bool verbatim = false);
    // Cross-width text: converted (UTF-16 to UTF-8, or UTF-8 to UTF-16) and
    // added quoted as needed whatever verbatim says.
    bool add(const OtherT *text, bool verbatim = false);

    // Numbers and booleans, formatted in 8-bit text in the "C" locale and
    // added quoted as needed: int as "%d"; unsigned int, unsigned short and
    // unsigned char as "%u"; float and double as "%f"; bool as "true" or
    // "false".
    bool add(int value);
    bool add(unsigned int value);
    bool add(unsigned short value);
    bool add(unsigned char value);
    bool add(float value);
    bool add(double value);
    bool add(bool value);
    bool addBool(bool value) { return add(value); }

    // Formats and adds the result quoted as needed. An 8-bit format runs
    // through CFlexStr<char>::Format ("%s" takes 8-bit text, "%ls" UTF-16
    // text narrowed to low bytes); a UTF-16 format through
    // CFlexStr<unsigned short>::Format ("%s" and "%ls" take UTF-16 text,
    // "%hs" 8-bit text). A null format, or one that fails, adds nothing and
    // returns false.
    bool addFormat(const char *format, ...);
    bool addFormat(const unsigned short *format, ...);

    // Adds the other maker's whole line as one quoted field; nothing when it
    // has no line. other may be this maker.
    bool addXSV(const XSVMaker &other);

    // Each operator does what add() of the same argument does (text quoted).
    XSVMaker &operator+=(const T *text) {
        add(text, false);
        return *this;
    }
    XSVMaker &operator+=(const OtherT *text) {
        add(text, false);
        return *this;
    }
    XSVMaker &operator+=(int value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(unsigned int value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(unsigned short value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(unsigned char value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(float value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(double value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(bool value) {
        add(value);
        return *this;
    }
    XSVMaker &operator+=(const XSVMaker &other) {
        addXSV(other);
        return *this;
    }

    // Empties the line; with release the buffer is freed (the line is then
    // null again), otherwise kept for the next line.
    void clear(bool release);

    // The line, terminated and owned by the maker; valid until the next
    // change. Null before the first field (and after clear(true)).
    const T *getXsvStr() const { return m_text; }
    operator const T *() const { return m_text; }

private:
    bool appendField(const T *text, bool verbatim);
    // Number text (ASCII) added quoted as needed.
    bool addAscii(const char *sz);

    T m_delimiter;   // between fields
    T *m_text;       // the line, NUL-terminated; null until the first field
    int m_capacity;  // units allocated at m_text
    int m_length;    // units of the line, terminator excluded
    int m_nFields;   // fields added since construction or clear()
};

template <class T>
class XSVParser {
public:
    typedef typename XSVMaker<T>::OtherT OtherT;

    // An empty parser with the delimiter ',' or the one given.
    XSVParser();
    explicit XSVParser(T delimiter);
    // Deep copies (the fields of the copy point into its own work copy); a
    // copy that cannot be allocated has no fields.
    XSVParser(const XSVParser &other);
    XSVParser &operator=(const XSVParser &other);
    // Frees the work copy and the field array.
    virtual ~XSVParser();

    void setDelimiter(T delimiter) { m_delimiter = delimiter; }
    T delimiter() const { return m_delimiter; }

    // Copies line into the parser's work copy and splits it there (the line
    // itself is not changed; anything after a line break outside quotes is
    // ignored). Returns the number of fields; 0 for a null line, a delimiter
    // that cannot split (0, CR, LF, the double quote) or when memory runs
    // out. The cross-width form converts the line first.
    int parse(const T *line);
    int parse(const OtherT *line);

    // The field count of the last parse.
    int itemCount() const { return m_fieldCount; }

    // The field, terminated, owned by the parser and valid until the next
    // parse or the parser's end; null for an index outside [0, count).
    const T *strAt(int index) const;
    const T *operator[](int index) const { return strAt(index); }

    // vsscanf of the field in the "C" locale. A UTF-16 format is narrowed
    // first (non-ASCII units become '?'); the UTF-16 parser hands the field
    // over as UTF-8. Returns vsscanf's result; 0 for an index outside the
    // fields, a null format or when memory runs out (nothing is stored).
    int scanfAt(int index, const char *format, ...) const;
    int scanfAt(int index, const unsigned short *format, ...) const;

    // Typed fields, converted in the "C" locale. *ok (when given) becomes
    // true when at least one character was converted and no range error
    // occurred; an index outside the fields gives 0 with ok false.
    //   intAt     base 10, signed 32-bit (out of range: clamped, ok false)
    //   ulongAt   base 10, unsigned 32-bit ("-1" gives 0xFFFFFFFF; beyond
    //             32 bits: 0xFFFFFFFF with ok false)
    //   ushortAt, byteAt  ulongAt's value cut to 16 / 8 bits, no range check
    //             of their own ("300" as a byte gives 44 with ok true)
    //   floatAt, doubleAt decimal floating point
    //   boolAt    after leading white space, a text of fewer than 4
    //             characters is read as an integer (true when non-zero, ok
    //             as for intAt); a longer one is true when it begins with
    //             "true" in any case, and ok is true
    // The UTF-16 parser converts only fields of 1 to 31 units (1 to 63 for
    // ulongAt and doubleAt), narrowed to 8 bits with every non-ASCII unit
    // read as '?' (so no letter ever passes for a digit); any other length
    // gives 0 with ok false (boolAt: false with ok true).
    int intAt(int index, bool *ok = nullptr) const;
    unsigned int ulongAt(int index, bool *ok = nullptr) const;
    unsigned short ushortAt(int index, bool *ok = nullptr) const;
    unsigned char byteAt(int index, bool *ok = nullptr) const;
    float floatAt(int index, bool *ok = nullptr) const;
    double doubleAt(int index, bool *ok = nullptr) const;
    bool boolAt(int index, bool *ok = nullptr) const;

private:
    int vscanfAt(int index, const char *format, va_list args) const;
    // The 8-bit text of field index for a number conversion (see above), in
    // the field itself or narrowed into buffer (nMaxUnits + 1 bytes); null
    // for an index outside the fields or a UTF-16 field of another length.
    const char *numberTextAt(int index, int nMaxUnits, char *buffer) const;

    T m_delimiter;        // between fields
    T **m_fields;         // pointers into m_work, one per field
    int m_fieldCapacity;  // entries allocated at m_fields
    int m_fieldCount;     // result of the last parse
    T *m_work;            // the split copy of the last line
    int m_workCapacity;   // units allocated at m_work
};

extern template class XSVMaker<char>;
extern template class XSVMaker<unsigned short>;
extern template class XSVParser<char>;
extern template class XSVParser<unsigned short>;

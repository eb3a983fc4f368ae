// Dialect map: converts text word by word through a table of spelling
// pairs (a CStrTranslate: source, the spelling to replace; destination, its
// replacement) loaded from a mapping file, and names the mapping file that
// applies to a language, a direction and a dialect.
//
// The language data of all dialects of a language keeps one standard
// spelling (United States English, traditional French) in the language
// folders "en_std" and "fr_std" below a base folder; users write in a
// dialect. Mapping files lie in those folders, as comma-separated text (one
// pair a line: source spelling, comma, destination spelling) or as the same
// table saved as a "StrTrans" container (Trans.h):
//
//   language  direction        dialect    folder    file
//   1         to the standard  any        "en_std"  "map_UKCA_to_US.csv"
//   1         to the dialect   2          "en_std"  "map_USUK_to_CA.csv"
//   1         to the dialect   3          "en_std"  "map_USCA_to_UK.csv"
//   2         to the standard  any        "fr_std"  "map_NewFr_to_TradFr.csv"
//   2         to the dialect   4 or 6     "fr_std"  "map_TradFr_to_NewFr.csv"
//   any other combination: no file (no conversion applies)
//
// States: not initialised (no table) until the first init with a path,
// which creates the table even when nothing can be read from the file (the
// map then converts nothing). A later init replaces the pairs; deinit and
// the destructor return to the empty state. map never changes the map;
// mapTmp reuses and grows the work buffer.
//
// One thread uses a map at a time.
#pragma once

#include "MapCommon/ClassObject.h"

class CStrTranslate;

class CDialectMap : public CClassObject {
public:
    // Not initialised: no table, no work buffer.
    CDialectMap();
    // deinit().
    virtual ~CDialectMap();
    // A map owns its table and buffer; it is not copied.
    CDialectMap(const CDialectMap &) = delete;
    CDialectMap &operator=(const CDialectMap &) = delete;

    // Reads the mapping file at path (UTF-16): as a "StrTrans" container
    // (default signature, no version check) when it is one, else as
    // comma-separated text. Creates the table first when there is none.
    // 1 when either read succeeded; 0 without a path or when neither did
    // (the table is then empty or holds the lines imported before a bad
    // one).
    int init(const unsigned short *path);
    // Deletes the table and frees the work buffer.
    void deinit();
    // 1 while a table exists.
    int isInitialized() const;

    // Converts text into out (outSize units): every word (a run of
    // characters between word delimiters; hyphens and apostrophes do not
    // end a word and are written as U+002D and U+0027) found in the table
    // with its best-case lookup is replaced by its destination, whose first
    // character is upper-cased when the word's was upper case; everything
    // else is copied. Returns 1 when the whole text converted with room for
    // its terminator and one unit more (length + 2 <= outSize); else 0, with
    // out holding the text converted so far, terminated within outSize
    // (nothing is written for outSize < 1). 0 without text, out or table.
    // out must not overlap text.
    int map(const unsigned short *text, unsigned short *out, int outSize) const;
    // Converts into the map's own work buffer and returns it (owned by the
    // map, valid until the next mapTmp or deinit). The buffer is used with
    // 4 x length(text) units when it holds that many, else regrown to
    // 8 x length(text). Null without text or table, when the buffer cannot
    // grow or when the conversion fails (so also for an empty text).
    const unsigned short *mapTmp(const unsigned short *text);

    // Writes into out (outSize units) the path of the mapping file for a
    // language, a direction (toDialect 0: to the standard, else to the
    // dialect) and a dialect: baseFolder, the language folder and the file
    // name joined as path components. Returns 1; with an empty out when no
    // file applies. 0 when the path does not fit with its terminator (with
    // traces on channel 1) or without out.
    static int getDialectMappingFileFullPath(const unsigned short *baseFolder, int language,
                                             int toDialect, int dialect, unsigned short *out,
                                             int outSize);

private:
    CStrTranslate *m_pTable;        // the spelling pairs; owned, null while not initialised
    unsigned short *m_pWorkBuffer;  // buffer of mapTmp; owned (malloc), or null
    int m_nWorkBufferUnits;         // capacity of the work buffer in UTF-16 units
};

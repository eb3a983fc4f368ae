// Dialect map: word-by-word spelling conversion through a string-pair
// table, and the names of the mapping files. See DialectMap.h.
#include "MapCommon/DialectMap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/StrTranslate.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "MapCommon/UCS2Path.h"

// Languages and dialects of the mapping-file table.
enum {
    kLanguageEnglish = 1,
    kLanguageFrench = 2,
    kDialectCanadianEnglish = 2,
    kDialectUKEnglish = 3,
    kDialectNewFrenchA = 4,
    kDialectNewFrenchB = 6
};

CDialectMap::CDialectMap() : m_pTable(nullptr), m_pWorkBuffer(nullptr), m_nWorkBufferUnits(0) {}

CDialectMap::~CDialectMap() { deinit(); }

int CDialectMap::init(const unsigned short *path) {
    if (path == nullptr) return 0;
    if (m_pTable == nullptr) {
        m_pTable = new (std::nothrow) CStrTranslate;
        if (m_pTable == nullptr) return 0;
    }
    // The text import is tried only when the file is no valid container.
    if (m_pTable->Load(path, nullptr, 0) == 0) return 1;
    return m_pTable->ImportFromTextFile(path);
}

void CDialectMap::deinit() {
    delete m_pTable;
    m_pTable = nullptr;
    free(m_pWorkBuffer);
    m_pWorkBuffer = nullptr;
    m_nWorkBufferUnits = 0;
}

int CDialectMap::isInitialized() const { return m_pTable != nullptr; }

// Replaces the word at out[wordStart .. *pnUnits) by its destination when
// the table has one; *pnUnits follows. The caller keeps *pnUnits < outSize,
// so the word can be terminated in place for the lookup. Returns 1, or 0
// when the replacement and its terminator would not fit (out is then
// unchanged up to *pnUnits).
static int replaceWord(const CStrTranslate &table, unsigned short *out, int wordStart, int *pnUnits,
                       int outSize) {
    out[*pnUnits] = 0;
    int exactFound = 0, lowerFound = 0;
    int index = table.FindIndexBestCase(out + wordStart, &exactFound, &lowerFound);
    const unsigned short *destination = index >= 0 ? table.GetDestStrAt(index) : nullptr;
    if (destination == nullptr) return 1;
    long long nUnits = FlexStr_LenW(destination);
    if ((long long)wordStart + nUnits + 1 > outSize) return 0;
    const int bCapital = UCS2Map_IsUpper(out[wordStart]);
    memcpy(out + wordStart, destination, (size_t)nUnits * sizeof(unsigned short));
    if (bCapital && nUnits > 0) out[wordStart] = UCS2Map_ToUpper(out[wordStart]);
    *pnUnits = wordStart + (int)nUnits;
    return 1;
}

int CDialectMap::map(const unsigned short *text, unsigned short *out, int outSize) const {
    if (text == nullptr || out == nullptr || m_pTable == nullptr || outSize < 1) return 0;
    // Units written so far; always below outSize, so a terminator fits.
    int nUnits = 0;
    int wordStart = -1;  // where the pending word begins in out, -1 for none
    for (const unsigned short *p = text;; ++p) {
        unsigned short u = *p;
        if (UCS2Map_IsHyphen(u)) {
            // Neither starts nor ends a word: "re-enter" is looked up whole.
            u = 0x002D;
        } else if (UCS2Map_IsApostrophe(u)) {
            u = 0x0027;
        } else if (u == 0 || UCS2Map_IsWordDelimiter(u)) {
            if (wordStart >= 0) {
                if (!replaceWord(*m_pTable, out, wordStart, &nUnits, outSize)) {
                    out[wordStart] = 0;
                    return 0;
                }
                wordStart = -1;
            }
            if (u == 0) {
                out[nUnits] = 0;
                // Success needs one unit to spare beyond the terminator.
                return nUnits + 2 <= outSize;
            }
        } else if (wordStart < 0) {
            wordStart = nUnits;
        }
        if (nUnits + 2 > outSize) {
            // Only converted text stays: a pending word is cut.
            out[wordStart >= 0 ? wordStart : nUnits] = 0;
            return 0;
        }
        out[nUnits++] = u;
    }
}

const unsigned short *CDialectMap::mapTmp(const unsigned short *text) {
    if (text == nullptr || m_pTable == nullptr) return nullptr;
    long long nTextUnits = FlexStr_LenW(text);
    long long nUsable = 4 * nTextUnits;
    if (nUsable > m_nWorkBufferUnits) {
        nUsable = 8 * nTextUnits;
        if (nUsable > INT_MAX) return nullptr;
        unsigned short *p = static_cast<unsigned short *>(
            realloc(m_pWorkBuffer, (size_t)nUsable * sizeof(unsigned short)));
        if (p == nullptr) return nullptr;
        m_pWorkBuffer = p;
        m_nWorkBufferUnits = (int)nUsable;
    }
    if (!map(text, m_pWorkBuffer, (int)nUsable)) return nullptr;
    return m_pWorkBuffer;
}

// Language folder and file name of the mapping file; 0 when none applies.
static int mappingFile(int language, int toDialect, int dialect, const char **folder,
                       const char **file) {
    if (language == kLanguageEnglish) {
        *folder = "en_std";
        if (!toDialect)
            *file = "map_UKCA_to_US.csv";
        else if (dialect == kDialectCanadianEnglish)
            *file = "map_USUK_to_CA.csv";
        else if (dialect == kDialectUKEnglish)
            *file = "map_USCA_to_UK.csv";
        else
            return 0;
        return 1;
    }
    if (language == kLanguageFrench) {
        *folder = "fr_std";
        if (!toDialect)
            *file = "map_NewFr_to_TradFr.csv";
        else if (dialect == kDialectNewFrenchA || dialect == kDialectNewFrenchB)
            *file = "map_TradFr_to_NewFr.csv";
        else
            return 0;
        return 1;
    }
    return 0;
}

int CDialectMap::getDialectMappingFileFullPath(const unsigned short *baseFolder, int language,
                                               int toDialect, int dialect, unsigned short *out,
                                               int outSize) {
    if (out == nullptr || outSize < 1) return 0;
    const char *folder = nullptr;
    const char *file = nullptr;
    if (!mappingFile(language, toDialect, dialect, &folder, &file)) {
        out[0] = 0;
        return 1;
    }
    CFlexStr<unsigned short> path(baseFolder);
    FlexStr_AppendPathComponent(path, folder);
    FlexStr_AppendPathComponent(path, file);
    // Out of memory stops the joining early: such a path names no file.
    int nFileUnits = (int)strlen(file);
    int bComplete = path.GetLength() >= nFileUnits;
    const unsigned short *tail =
        path.GetBufferPtr() + (bComplete ? path.GetLength() - nFileUnits : 0);
    for (int i = 0; bComplete && i < nFileUnits; ++i) bComplete = tail[i] == (unsigned char)file[i];
    if (!bComplete) {
        out[0] = 0;
        return 0;
    }
    if (!UCS2_wcscpylen(out, outSize, path)) {
        Dbg1("CDialectMap::getLocalizationFileFullPath >> Cannot copy '%lS'\n",
             path.GetBufferPtr());
        return 0;
    }
    return 1;
}

// Topic word extractor (see TopicWordExtractor.h).
#include "Common/TopicWordExtractor.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "store/TVXDictManWords.h"

// Picks topic words out of a text and gives two lists: words the dictionary knows, ranked by count
// and frequency, and unknown words in the order they were first seen. The text runs through
// cleanText, then getWords, which asks the dictionary about each word; the in-program entries then
// join the lists with commas. With g_bInTavix set the answers come from the vocabulary manager,
// otherwise from the dictionaryWords list that main loads. Mode, language and spelling maps are
// static state shared by all calls, so an in-program extraction needs a successful initInTavix
// first.
JString CTopicWordExtractor::dictionaryWordsFile[kTWELanguageCount] = {
    JString("en-ca_dictionary-UTF-16.txt"),  JString("en-us_dictionary-UTF-16.txt"),
    JString("en-uk_dictionary-UTF-16.txt"),  JString("fr-ca_dictionary-UTF-16.txt"),
    JString("fr-eur_dictionary-UTF-16.txt"), JString("es-la_dictionary-UTF-16.txt")};
// Index into dictionaryWordsFile, or -1 for none. The code depends on the order of that table: 0
// to 2 are the English variants and also index englishWordMappings, 3 and 4 switch on the French
// rules of cleanText, and 5 is Spanish. Reordering the table breaks these tests.
int CTopicWordExtractor::selectedLang = -1;
// Each map takes a spelling to the one used by the variant with the same index; loadWordMappingCSV
// fills them.
JStrStrHashtable CTopicWordExtractor::englishWordMappings[kTWEEnglishCount];
JStrIntHashtable CTopicWordExtractor::dictionaryWords;
// Chooses the source of all dictionary answers. initInTavix sets it as its last step, so it is 1
// only when the language and all three maps are in place.
unsigned char CTopicWordExtractor::g_bInTavix = 0;

// Word-map file names, in language order (en-ca, en-us, en-uk).
static const char *const kMapFiles[kTWEEnglishCount] = {
    "spellC_AB-UTF-16.csv", "spellA_BC-UTF-16.csv", "spellB_AC-UTF-16.csv"};

// Command-line mode: a word is in the vocabulary above this frequency, by
// language. The Spanish list has no measured threshold; it takes the
// French one, the nearer corpus in size.
static const int kInVocabThreshold[kTWELanguageCount] = {432, 432, 432, 465, 465, 465};
// Command-line mode: a word this frequent is a function word.
static const int kFunctionWordFrequency = 4000;
// Units read of one line of a word-map or word-list file (with terminator).
static const int kLineUnits = 512;
// Fields split from a word-map line.
static const int kMapFields = 16;
// Units read of a word-list frequency field.
static const int kFrequencyChars = 63;
// Largest text file readFile takes.
static const long long kMaxFileBytes = 64LL * 1024 * 1024;

// Sort keys of compareInt, set by arraySort2DMultiColumn.
static const int *sortColumns = nullptr;     // column of each key
static int sortColumnsN = 0;                 // number of keys
static const int *sortDirections = nullptr;  // +1 ascending, -1 descending

// ---------------------------------------------------------------------------
// Character classes of the word scan.

static bool isLineBreak(unsigned short c) { return c == '\n' || c == '\f' || c == '\r'; }
static bool isWhite(unsigned short c) { return c == '\t' || c == ' ' || isLineBreak(c); }
static bool isSentenceEnd(unsigned short c) { return c == '.' || c == '!' || c == '?'; }
static bool isClauseMark(unsigned short c) { return c == ',' || c == ':' || c == ';'; }
static bool isQuote(unsigned short c) { return c == '"'; }
static bool isOpening(unsigned short c) { return c == '(' || c == '['; }
static bool isClosing(unsigned short c) { return c == ')' || c == ']'; }
// The hyphen counts as a letter, so compounds stay one word. The apostrophe, digits and units
// above 0xFF do not, and a word that runs into one of them is dropped by getWords. The code points
// of the AE ligatures are left out too; cleanText has turned them into letter pairs by then.
static bool isWordChar(unsigned short c) {
    return (c >= 0x40 && c <= 0x5A) || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xC5) ||
           (c >= 0xC7 && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDD) ||
           (c >= 0xDF && c <= 0xE5) || (c >= 0xE7 && c <= 0xF6) || (c >= 0xF9 && c <= 0xFD) ||
           c == 0xFF || c == '-';
}
static bool isOther(unsigned short c) {
    return !isWhite(c) && !isSentenceEnd(c) && !isClauseMark(c) && !isQuote(c) && !isOpening(c) &&
           !isClosing(c) && !isWordChar(c);
}

// The letter pairs that cleaning makes out of ligatures.
static bool isLigaturePair(unsigned short a, unsigned short b) {
    // The three-letter replacements "ffi" and "ffl" need no entry: their last two letters, "fi"
    // and "fl", are what the scan compares.
    static const char *const kPairs[] = {"ae", "oe", "AE", "OE", "ij", "IJ",
                                         "ue", "ff", "fi", "fl", "ft", "st"};
    for (const char *pair : kPairs)
        if (a == (unsigned char)pair[0] && b == (unsigned char)pair[1]) return true;
    return false;
}

// "I" to "XL" (1 to 40).
static bool isRomanNumeral(const JString &upper) {
    static const char *const kOnes[] = {"", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
    static const char *const kTens[] = {"", "X", "XX", "XXX", "XL"};
    for (int tens = 0; tens < 5; ++tens) {
        for (int ones = 0; ones < 10; ++ones) {
            if (tens == 0 && ones == 0) continue;
            // Stops after "XL", so 41 and above are not recognised. The longest numeral built is
            // "XXXVIII", which fits the 16 bytes with its terminator.
            if (tens == 4 && ones > 0) break;
            char numeral[16];
            std::strcpy(numeral, kTens[tens]);
            std::strcat(numeral, kOnes[ones]);
            if (upper.equals(numeral)) return true;
        }
    }
    return false;
}

// First unit upper case, the rest lower case.
static JString capitalised(const JString &word) {
    JString lower = word.toLowerCase();
    // The substring call below needs at least one unit, so a null or empty word goes back as it
    // is.
    if (lower.isNull() || lower.length() == 0) return lower;
    JString first = lower.substring(0, 1).toUpperCase();
    first += lower.substring(1, lower.length());
    return first;
}

// 8-bit narrowing of a string for a trace (low byte of each unit).
static std::vector<char> narrowed(const JString &text) {
    // The vector owns the bytes, so a pointer taken from a temporary result with data() lasts
    // until the end of the calling statement. That is long enough for a trace call or for opening
    // a file, but such a pointer must not be stored.
    std::vector<char> out;
    const unsigned short *p = text;
    if (p != nullptr)
        for (; *p != 0; ++p) out.push_back((char)(*p & 0xFF));
    out.push_back(0);
    return out;
}

// ---------------------------------------------------------------------------
// Modes

int CTopicWordExtractor::selectLanguage(const char *languageCode) {
    // The code may be any leading part of a file name in any case, and the loop lets the last
    // match win: "EN-US" gives 1, while a bare "en" matches 0, 1 and 2 and gives 2.
    JString code = JString(languageCode).toUpperCase();
    int found = -1;
    for (int k = 0; k < kTWELanguageCount; ++k)
        if (dictionaryWordsFile[k].toUpperCase().startsWith(code)) found = k;
    return found;
}

int CTopicWordExtractor::loadEnglishMaps(const char *folder, const char *separator) {
    for (int k = 0; k < kTWEEnglishCount; ++k) {
        englishWordMappings[k] = Jnull;
        size_t nBytes = std::strlen(folder) + std::strlen(separator) + std::strlen(kMapFiles[k]);
        // Equality is refused as well, because the terminator needs one byte beyond nBytes.
        if (nBytes >= (size_t)kTWEMaxPathBytes) continue;  // stays null: reported below
        char path[kTWEMaxPathBytes];
        std::strcpy(path, folder);
        std::strcat(path, separator);
        std::strcat(path, kMapFiles[k]);
        englishWordMappings[k] = loadWordMappingCSV(path);
    }
    // All three maps are required whatever the language. The size test matters because
    // loadWordMappingCSV returns an empty map, not a null one, when a file cannot be opened.
    for (int k = 0; k < kTWEEnglishCount; ++k) {
        if (englishWordMappings[k].isNull() || englishWordMappings[k].size() == 0) {
            Dbg1("[Failed] CTopicWordExtractor::initInTavix > can not load word map file '%s'\n",
                 kMapFiles[k]);
            return 0;
        }
    }
    return 1;
}

int CTopicWordExtractor::initInTavix(const char *folder, const char *languageCode) {
    // Clearing the state before the checks means that a failed call also ends an earlier session:
    // words are no longer looked up in the vocabulary afterwards.
    selectedLang = -1;
    g_bInTavix = 0;
    if (folder == nullptr || languageCode == nullptr) return 0;
    int language = selectLanguage(languageCode);
    if (language < 0) {
        Dbg1(
            "[Failed] CTopicWordExtractor::initInTavix > can not identify language ID with "
            "'%s'\n",
            languageCode);
        return 0;
    }
    selectedLang = language;
    // The folder's own style decides: one backslash anywhere in it selects a backslash, otherwise
    // a slash is used.
    const char *separator = std::strchr(folder, '\\') != nullptr ? "\\" : "/";
    if (!loadEnglishMaps(folder, separator)) {
        // A half-loaded set of maps must not be used by a later extraction:
        // the extractor stays uninitialised and may be initialised again.
        for (JStrStrHashtable &map : englishWordMappings) map = Jnull;
        selectedLang = -1;
        return 0;
    }
    g_bInTavix = 1;
    return 1;
}

void CTopicWordExtractor::deinitInTavix() {
    for (JStrStrHashtable &map : englishWordMappings) map = Jnull;
    selectedLang = -1;
    g_bInTavix = 0;
}

// ---------------------------------------------------------------------------
// Files

JString CTopicWordExtractor::readFile(const char *path) {
    unsigned int encoding = 0;
    TFIOHandle *file = path != nullptr ? TFIO_OpenForReadA(path, &encoding) : nullptr;
    JString text;
    long long nBytes = file != nullptr ? TFIO_NumOfBytesUnread(file) : -1;
    // A file that did not open has nBytes -1 and skips the read. The upper limit also keeps nBytes
    // + 1 within an int.
    if (nBytes >= 0 && nBytes <= kMaxFileBytes) {
        // A unit never takes less than one byte, so bytes + 1 units hold the
        // text and its terminator.
        int nCapacity = (int)nBytes + 1;
        unsigned short *buffer = (unsigned short *)std::malloc(sizeof(unsigned short) * nCapacity);
        int nUnits = 0;
        if (buffer != nullptr && TFIO_ReadAll(file, buffer, nCapacity, &nUnits)) text = buffer;
        std::free(buffer);
    }
    TFIO_Close(&file);
    if (text.isNull())
        Dbg1("CTopicWordExtractor::readFile: can not read from file '%s'\n",
             path != nullptr ? path : "");
    return text;
}

// Reads lines of the form word, tab, frequency. A file that cannot be opened gives an empty list,
// so later lookups find nothing instead of meeting a null table.
JStrIntHashtable CTopicWordExtractor::loadWordList(const char *path) {
    JStrIntHashtable words = (new JStrIntHashtable())->exuviate();
    TFIOHandle *file = path != nullptr ? TFIO_OpenForReadA(path, nullptr) : nullptr;
    if (file == nullptr) return words;
    unsigned short line[kLineUnits];
    int end = 0;
    while (TFIO_ReadLine(file, line, kLineUnits, nullptr, &end) && !end) {
        unsigned short *tab = line;
        while (*tab != 0 && *tab != '\t') ++tab;
        // The tab is overwritten with a terminator below, which turns the start of the line buffer
        // into the word itself.
        if (*tab == 0 || tab == line) continue;  // no frequency, or no word
        *tab = 0;
        // The frequency's digits up to the first other unit, saturating:
        // an outside file must not overflow the count.
        long long frequency = 0;
        // Counts leading spaces and digits together, so the whole field is limited to
        // kFrequencyChars units.
        int n = 0;
        const unsigned short *p = tab + 1;
        while (*p == ' ' && n < kFrequencyChars) ++p, ++n;
        for (; n < kFrequencyChars && (*p & 0xFF) >= '0' && (*p & 0xFF) <= '9'; ++p, ++n) {
            frequency = frequency * 10 + ((*p & 0xFF) - '0');
            // Clamping after each digit keeps the next multiplication by ten far inside a long
            // long, however many digits follow.
            if (frequency > INT_MAX) frequency = INT_MAX;
        }
        // A field that does not begin with a digit after its spaces stores 0. The word still
        // counts as known, because the dictionary tests ask whether a frequency exists and not how
        // large it is.
        words.put(line, (int)frequency);
    }
    TFIO_Close(&file);
    return words;
}

JStrStrHashtable CTopicWordExtractor::loadWordMappingCSV(const char *path) {
    JStrStrHashtable map = (new JStrStrHashtable())->exuviate();
    TFIOHandle *file = path != nullptr ? TFIO_OpenForReadA(path, nullptr) : nullptr;
    if (file == nullptr) return map;
    unsigned short line[kLineUnits];
    unsigned short *fields[kMapFields];
    int end = 0;
    while (TFIO_ReadLine(file, line, kLineUnits, nullptr, &end) && !end) {
        int nFields = 0;
        UCS2_SplitLine(line, ',', fields, kMapFields, &nFields);
        if (nFields < 2) continue;
        // The second field is the key and the first the value: after a line "colour,color",
        // looking up "color" gives "colour".
        map.put(fields[1], fields[0]);  // empty fields are refused by put
    }
    TFIO_Close(&file);
    return map;
}

JString CTopicWordExtractor::mapEnglishWordTo(const JString &word, int language) {
    // Languages without a map and the value -1 give a null string, so getWords can pass
    // selectedLang without testing it.
    if (language < 0 || language >= kTWEEnglishCount || word.isNull()) return JString();
    if (englishWordMappings[language].isNull()) return JString();
    return englishWordMappings[language].get(word);
}

// ---------------------------------------------------------------------------
// Dictionary questions

// In-program: the base frequency of the case-sensitive entry, or null.
static JInteger vocabularyFrequency(const JString &word) {
    DictPosition pos = kNoDictPosition;
    // A missing word gives a null JInteger and not 0, since 0 may be the frequency of a word that
    // exists.
    if (word.isNull() || !TVXDictMan_FindWord(word, &pos, 1, 1, 1) || pos == kNoDictPosition)
        return JInteger();
    return JInteger((int)TVXDictMan_GetBaseFreq(pos));
}

static JInteger listFrequency(const JString &word) {
    if (word.isNull() || CTopicWordExtractor::dictionaryWords.isNull()) return JInteger();
    return CTopicWordExtractor::dictionaryWords.get(word);
}

// Tries the word as written and, for an English variant, its mapped spelling if the first lookup
// fails. A word known under another English spelling thus gets the frequency of the selected
// variant's spelling.
JInteger CTopicWordExtractor::getFrequencyCaseSensitive(const JString &word) {
    if (word.isNull()) return JInteger();
    JInteger f = g_bInTavix ? vocabularyFrequency(word) : listFrequency(word);
    if (f.isNull() && selectedLang >= 0 && selectedLang < kTWEEnglishCount) {
        JString mapped = mapEnglishWordTo(word, selectedLang);
        if (!mapped.isNull()) f = g_bInTavix ? vocabularyFrequency(mapped) : listFrequency(mapped);
    }
    return f;
}

// Tries just two forms, the word as written and its lower-case form, each with its mapped
// spelling. An entry "Paris" is therefore found for "Paris" but not for "PARIS" or "paris";
// getWords covers such cases by testing the capitalised form itself.
JInteger CTopicWordExtractor::getFrequencyCaseInsensitive(const JString &word) {
    JInteger f = getFrequencyCaseSensitive(word);
    if (f.isNull() && !word.isNull()) f = getFrequencyCaseSensitive(word.toLowerCase());
    return f;
}

int CTopicWordExtractor::inDictionaryCaseSensitive(const JString &word) {
    return !getFrequencyCaseSensitive(word).isNull();
}

int CTopicWordExtractor::inDictionaryCaseInsensitive(const JString &word) {
    return !getFrequencyCaseInsensitive(word).isNull();
}

// The vocabulary marks its function words itself, so no frequency is compared in the program. In
// list mode the limit is exclusive: 4000 is still a topic word, 4001 is not.
int CTopicWordExtractor::isFunctionWord(const JString &word) {
    if (word.isNull()) return 0;
    if (g_bInTavix) {
        DictPosition pos = kNoDictPosition;
        return TVXDictMan_FindWord(word, &pos, 1, 1, 0) && pos != kNoDictPosition &&
               TVXDictMan_IsFiller(pos);
    }
    JInteger f = getFrequencyCaseInsensitive(word);
    return !f.isNull() && f.toInt() > kFunctionWordFrequency;
}

int CTopicWordExtractor::inVocabulary(const JString &word) {
    if (word.isNull()) return 0;
    if (g_bInTavix) {
        DictPosition pos = kNoDictPosition;
        return TVXDictMan_FindWord(word, &pos, 1, 1, 0) && pos != kNoDictPosition;
    }
    // selectedLang indexes the threshold table below, so -1 must be turned away first. The
    // threshold is exclusive: for English 432 fails and 433 passes.
    if (selectedLang < 0 || selectedLang >= kTWELanguageCount) return 0;
    JInteger f = getFrequencyCaseInsensitive(word);
    return !f.isNull() && f.toInt() > kInVocabThreshold[selectedLang];
}

// ---------------------------------------------------------------------------
// Sorting

static int compareInt(const void *a, const void *b) {
    // The sorted array holds row pointers, so qsort passes pointers to those pointers.
    const int *rowA = *(int *const *)a;
    const int *rowB = *(int *const *)b;
    for (int k = 0; k < sortColumnsN; ++k) {
        int column = sortColumns[k];
        // Comparing instead of subtracting avoids overflow for values far apart; the direction
        // then flips the sign for a descending key.
        if (rowA[column] != rowB[column])
            return (rowA[column] < rowB[column] ? -1 : 1) * sortDirections[k];
    }
    return 0;
}

void CTopicWordExtractor::arraySort2DMultiColumn(int **rows, const int *columns,
                                                 const int *directions, int rowCount,
                                                 int columnCount) {
    if (rows == nullptr || columns == nullptr || directions == nullptr || rowCount < 2 ||
        columnCount <= 0)
        return;
    // qsort hands compareInt nothing but the two elements, so the keys travel through file-level
    // statics. Two sorts must therefore not run at the same time.
    sortColumns = columns;
    sortColumnsN = columnCount;
    sortDirections = directions;
    std::qsort(rows, (size_t)rowCount, sizeof(int *), compareInt);
    // The pointers refer to the caller's arrays and are dropped once the sort no longer needs
    // them.
    sortColumns = nullptr;
    sortColumnsN = 0;
    sortDirections = nullptr;
}

// ---------------------------------------------------------------------------
// Cleaning

// The replacement of a typographic character, or null to keep it.
static const char *replacementOf(unsigned short c) {
    // Maps characters onto the few that the scan's classes know. Typographic double quotes become
    // the plain quote, the one unit isQuote accepts, and some results are longer than the
    // character they replace.
    switch (c) {
        case 0x00AB:
        case 0x00BB:
        case 0x201C:
        case 0x201D:
            return "\"";
        case 0x00C6:
            return "AE";
        case 0x00E6:
            return "ae";
        case 0x0132:
            return "IJ";
        case 0x0133:
            return "ij";
        case 0x0152:
            return "OE";
        case 0x0153:
            return "oe";
        case 0x1D6B:
            return "ue";
        case 0xFB00:
            return "ff";
        case 0xFB01:
            return "fi";
        case 0xFB02:
            return "fl";
        case 0xFB03:
            return "ffi";
        case 0xFB04:
            return "ffl";
        case 0xFB05:
            return "ft";
        case 0xFB06:
            return "st";
        case 0x2018:
        case 0x2019:
            return "'";
        // These hyphens become '-', a word character, so a compound written with one of them stays
        // a single word.
        case 0x2010:
        case 0x2011:
        case 0xFE63:
        case 0xFF0D:
            return "-";
        // Dashes get a space on each side, so the words around them stay apart: an em dash between
        // "yes" and "no" gives "yes - no".
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2E3A:
        case 0x2E3B:
        case 0xFE58:
            return " - ";
        case 0x00A0:
        case 0x205F:
        // The inverted marks become spaces because a word can start only at the beginning of the
        // text or after white space, an opening bracket or a quote. Kept as they are, they would
        // hide the first word of a Spanish question.
        case 0x00BF:
        case 0x00A1:
            return " ";
        default:
            break;
    }
    if (c >= 0x2000 && c <= 0x200A) return " ";
    return nullptr;
}

// Abbreviations whose period does not end a sentence, in the order they are
// tried; then the single capital letters in the order of their frequency.
static const unsigned short kAbbreviations[][6] = {{'M', 'r'},
                                                   {'D', 'r'},
                                                   {'M', 'r', 's'},
                                                   {'M', 's'},
                                                   {'P', 'r', 'o', 'f'},
                                                   {'S', 't'},
                                                   {'R', 'e', 'v'},
                                                   {'J', 'r'},
                                                   {'M'},
                                                   {'M', 'M'},
                                                   {'M', 's', 's', 'r'},
                                                   {'M', 's', 's', 'r', 's'},
                                                   {'S', 'r'},
                                                   {'S', 'r', 'a'},
                                                   {'S', 'r', 't', 'a'},
                                                   {'D', 'r', 'a'},
                                                   {'P', 'r', 'o', 'f', 'a'},
                                                   {'D', 'a'},
                                                   {'D', 0x00F1, 'a'}};
static const char kCapitalLetters[] = "ETAOINSRHDLUCMFYWGPBVKXQJZ";

// When buffer ends with abbreviation ". " and the abbreviation stands at
// the start or after a space or LF: the buffer is cut back to the
// abbreviation's first letter and a space appended. 1 when it matched.
static int foldAbbreviation(JSimpleStringBuffer &buffer, const unsigned short *abbreviation) {
    // Entries of kAbbreviations have six units and at most five letters, so the terminator this
    // length depends on is present. A longer abbreviation needs a wider table.
    int nAbbr = (int)UCS2_StrLen(abbreviation);
    int nBuffer = buffer.length();
    int start = nBuffer - nAbbr - 2;
    if (start < 0) return 0;
    for (int k = 0; k < nAbbr; ++k)
        if (buffer.charAt(start + k) != abbreviation[k]) return 0;
    if (buffer.charAt(start + nAbbr) != '.' || buffer.charAt(start + nAbbr + 1) != ' ') return 0;
    // Without this test the end of a longer word would match: "FM. " would be taken for the
    // abbreviation "M".
    if (start > 0 && buffer.charAt(start - 1) != ' ' && buffer.charAt(start - 1) != '\n') return 0;
    // For "see Dr. " the length is 8 and start is 8 - 2 - 2 = 4; the buffer is cut to "see D" and
    // becomes "see D ". The period is gone, so the scan sees no sentence end, and the single
    // letter left over is discarded by getWords.
    buffer.deleteToEnd(start + 1);
    buffer.append((unsigned short)' ');
    return 1;
}

JString CTopicWordExtractor::cleanText(const JString &text) {
    if (text.isNull()) return JString();
    const unsigned short *in = text;
    int nUnits = text.length();
    JSimpleStringBuffer out = (new JSimpleStringBuffer())->exuviate();
    out.adjustBuffer(nUnits + 16);
    bool french = selectedLang == 3 || selectedLang == 4;
    unsigned short prev = 0;
    for (int i = 0; i < nUnits; prev = in[i], ++i) {
        unsigned short c = in[i];
        const char *replacement = replacementOf(c);
        if (french) {
            // French sets a space before these marks. The one already written is removed, so "Quoi
            // ?" becomes "Quoi?" and the mark directly follows its word.
            if ((c == '!' || c == '?' || c == 0x00BB) && out.length() > 0 &&
                out.charAt(out.length() - 1) == ' ')
                out.deleteToEnd(out.length() - 1);
            bool becomesSpace =
                c == ' ' || (replacement != nullptr && std::strcmp(replacement, " ") == 0);
            // prev is the input unit, not its replacement, so the opening guillemet can still be
            // recognised here. Dropping the space after it puts the quote directly before the
            // word, which is what lets getWords note that the word follows a quote.
            if (prev == 0x00AB && becomesSpace) continue;
        }
        if (replacement != nullptr) {
            out.append(replacement);
        } else {
            out.append(c);
        }
        // The output ends with a period and a space at this point, the form foldAbbreviation
        // expects. Just the plain space triggers it.
        if (prev != '.' || c != ' ') continue;
        bool folded = false;
        for (const unsigned short *abbreviation : kAbbreviations)
            if ((folded = foldAbbreviation(out, abbreviation))) break;
        // Single letters are tried if no listed abbreviation matched, which takes the period out
        // of initials: "J. Smith" becomes "J Smith".
        for (const char *p = kCapitalLetters; !folded && *p != 0; ++p) {
            const unsigned short letter[2] = {(unsigned char)*p, 0};
            folded = foldAbbreviation(out, letter);
        }
    }
    return out.toString();
}

// ---------------------------------------------------------------------------
// Word scan

namespace {

// Scan state carried from one character to the next.
struct WordScan {
    bool inWord = false;
    // Starts as true because the beginning of the text also begins a sentence.
    bool sentenceStartPending = true;
    // Fixed when the word starts, since its own first letter clears sentenceStartPending long
    // before the word ends.
    bool wordAtSentenceStart = false;
    bool wordAfterOpening = false;
    int column = 0;      // units since the last line break, current one included
    int plainCount = 0;  // white and other units since the last line break
    // Set when white space follows a ligature pair, as the next run may be the rest of a word
    // split there: in "eff ect", neither part is kept unless the dictionary knows it.
    bool ligatureBreak = false;
    // Set when white space follows a hyphen. In "exam- ple", "exam-" is dropped for its hyphen and
    // "ple" because of this flag.
    bool hyphenBreak = false;
    // The two indexes remember where sentenceTest last stopped, so that later words before that
    // point need no new search.
    int lastSentenceEnd = -1;
    int lastLineBreak = -1;
    int wordStartIndex = 0;
};

// kAmbiguous means that the capital may come from the word's position, kProper that an unknown
// word is capitalised inside running text. All other words are kPlain, including known ones
// capitalised in mid-sentence.
enum WordCategory { kPlain, kAmbiguous, kProper };

}  // namespace

static bool isAllUpper(const JString &word) { return word.equals(word.toUpperCase()); }

// The category of the capitalised word w ending at i (see getWords).
static WordCategory sentenceTest(const unsigned short *text, int nUnits, int i, WordScan &scan) {
    // The earlier search met no line break before this index, so the word ending at i has the same
    // sentence end ahead of it.
    if (i <= scan.lastSentenceEnd) return kProper;
    if (i <= scan.lastLineBreak) return kAmbiguous;
    int last = i + kTWESentenceLookAhead < nUnits ? i + kTWESentenceLookAhead : nUnits;
    // A sentence end ahead on the same line shows running text, where a capital in mid-sentence
    // speaks for a name. A line break first, as in a heading, or neither within the look-ahead,
    // leaves the case open.
    for (int j = i; j < last; ++j) {
        if (isSentenceEnd(text[j])) {
            scan.lastSentenceEnd = j;
            return kProper;
        }
        if (isLineBreak(text[j])) {
            scan.lastLineBreak = j;
            return kAmbiguous;
        }
    }
    return kAmbiguous;
}

int CTopicWordExtractor::getWords(const JString &text, JStringList &inDictList,
                                  JStringList &outDictList) {
    // The result lists must exist and be empty, because words are simply appended to them.
    if (text.isNull() || inDictList.isNull() || outDictList.isNull() || inDictList.size() != 0 ||
        outDictList.size() != 0)
        return 0;
    const unsigned short *t = text;
    int nUnits = text.length();
    if (nUnits == 0) return 1;

    // counts and order share the same keys, the normalised words, and order holds each key once.
    // The two sets keep the spelling found in the text instead, which the final pass needs to
    // judge capitals.
    JStrIntHashtable counts = (new JStrIntHashtable())->exuviate();
    JStringList order = (new JStringList())->exuviate();
    JStrHashtable ambiguousSet = (new JStrHashtable())->exuviate();
    JStrHashtable properSet = (new JStrHashtable())->exuviate();
    WordScan scan;
    int wordStart = 0;  // index of the current word's first unit

    for (int i = 0; i < nUnits; ++i) {
        unsigned short c = t[i];
        bool hasPrev = i > 0;
        unsigned short p = hasPrev ? t[i - 1] : 0;

        // 1. Word start and end.
        bool start = isWordChar(c) && (!hasPrev || isWhite(p) || isOpening(p) || isQuote(p));
        bool end = scan.inWord && (isWhite(c) || isSentenceEnd(c) || isClauseMark(c) ||
                                   isQuote(c) || isClosing(c));
        // A unit outside the ending classes, such as an apostrophe, a digit or "(", clears inWord
        // without setting end, so the word is dropped. "don't" yields nothing: "don" is given up
        // at the apostrophe, and "t" cannot start right after one.
        bool inWord = (scan.inWord || start) && isWordChar(c);

        // 2. Break flags; the word ending here sees them as they stood before c.
        bool wordAfterLigatureBreak = scan.ligatureBreak;
        bool wordAfterHyphenBreak = scan.hyphenBreak;
        if (isWhite(c)) {
            // Further white space keeps the flag, so a split across several spaces or a line break
            // is still noticed. The end of the following word clears it.
            scan.ligatureBreak =
                (i >= 2 && isLigaturePair(t[i - 2], t[i - 1])) || (scan.ligatureBreak && !end);
            scan.hyphenBreak = (i >= 1 && t[i - 1] == '-') || (scan.hyphenBreak && !end);
        } else {
            // The flag lives through the letters of the next word; any other unit that is not
            // white, such as a digit or a quote, clears it.
            scan.ligatureBreak = scan.ligatureBreak && inWord;
            scan.hyphenBreak = scan.hyphenBreak && inWord;
        }
        if (isLineBreak(c)) {
            scan.column = 0;
            scan.plainCount = 0;
        } else {
            ++scan.column;
            if (isWhite(c) || isOther(c)) ++scan.plainCount;
        }

        // 3. Word bounds and the sentence-start state.
        if (start) {
            wordStart = i;
            // This must be read before the step below, where the word's first letter clears
            // sentenceStartPending.
            scan.wordAtSentenceStart = !hasPrev || isLineBreak(p) || scan.sentenceStartPending;
            scan.wordAfterOpening = hasPrev && (isOpening(p) || isQuote(p));
        }
        if (isSentenceEnd(c)) {
            // White space leaves the flag as it is, so it lasts from the sentence end to the next
            // word.
            scan.sentenceStartPending = true;
        } else if (!isWhite(c)) {
            scan.sentenceStartPending = false;
        }
        scan.inWord = inWord;
        if (!end) continue;

        // 4. The word [wordStart, i).
        JString w(t, wordStart, i);
        int n = w.length();
        JString upper = w.toUpperCase();
        bool inDict = inDictionaryCaseInsensitive(w);
        // Single letters include what foldAbbreviation leaves behind. This test also ensures that
        // the word has at least two units, which the indexes i - 2 and i - 1 below depend on.
        if (n == 1 || isFunctionWord(w) || w.startsWith("-") || w.endsWith("-") ||
            wordAfterHyphenBreak)
            continue;
        // A dictionary hit proves that the piece is a whole word: "stuff" is kept when it is
        // known, while an unknown run ending in "ff" is taken for a fragment.
        if (!inDict && (isLigaturePair(t[i - 2], t[i - 1]) || wordAfterLigatureBreak)) continue;
        unsigned short first = upper.charAt(0);
        // The first letter is checked beforehand to spare most words the comparison with all forty
        // numerals.
        if ((first == 'I' || first == 'V' || first == 'X') && isRomanNumeral(upper)) continue;

        WordCategory category = kPlain;
        if (w.charAt(0) == first) {
            // The last test finds a word with nothing but white or other units before it on its
            // line. For "1 Methods " at the closing space, column is 10, n is 7 and plainCount is
            // 3, so the capital is not taken as a sign of a name.
            if (scan.wordAtSentenceStart || scan.wordAfterOpening ||
                scan.column == n + scan.plainCount) {
                category = kAmbiguous;
            } else if (!inDict) {
                category = sentenceTest(t, nUnits, i, scan);
            }
        }
        if (category == kAmbiguous) ambiguousSet.put(w);
        if (category == kProper) properSet.put(w);

        // The key under which a word is counted prefers the capitalised form, if the dictionary
        // has it, to the lower-case one: "PARIS" is counted as "Paris". An unknown word with an
        // ambiguous capital goes to lower case unless it is all capitals, as an acronym is.
        JString cap = capitalised(w);
        JString lower = w.toLowerCase();
        JString key = w;
        if (inDictionaryCaseSensitive(cap)) {
            key = cap;
        } else if (inDictionaryCaseSensitive(lower)) {
            key = lower;
        } else if (category == kAmbiguous && !inDict && !isAllUpper(w)) {
            key = lower;
        }
        // Done last, so that variant spellings are counted together under the selected variant's
        // form.
        JString mapped = mapEnglishWordTo(key, selectedLang);
        if (!mapped.isNull()) key = mapped;

        JInteger count = counts.get(key);
        if (count.isNull()) {
            order.add(key);
            counts.put(key, 1);
        } else {
            counts.put(key, count.toInt() + 1);
        }
    }

    // Rank the known words; the unknown keep their first-seen order.
    JIntArrayList rows(3);
    for (int k = 0; k < order.size(); ++k) {
        JString w = order.get(k);
        JString lower = w.toLowerCase();
        // When both a word and its lower-case form were counted, one is kept. The capitalised form
        // wins if it was seen both at an ambiguous place and as a proper word: "Blorp" opening one
        // sentence (counted as "blorp") and standing inside another leaves "Blorp". Otherwise the
        // lower-case form stays.
        if (counts.containsKey(lower)) {
            bool inBoth = ambiguousSet.containsKey(w) && properSet.containsKey(w);
            if (w.equals(lower)) {
                JString cap = capitalised(w);
                if (ambiguousSet.containsKey(cap) && properSet.containsKey(cap)) continue;
            } else if (!inBoth) {
                continue;
            }
        }
        JInteger frequency = getFrequencyCaseInsensitive(w);
        if (frequency.isNull()) {
            // Unknown acronyms and unknown compounds go into neither list.
            if (isAllUpper(w) || w.indexOf((unsigned short)'-') >= 0) continue;
            outDictList.add(w);
            continue;
        }
        // The first column is the index into order. It leads back to the word after sorting and
        // serves as the last sort key.
        int row[3] = {k, counts.get(w).toInt(), frequency.toInt()};
        rows.add(row);
    }
    // Count, then frequency, highest first; the first seen first among equals.
    static const int kColumns[3] = {1, 2, 0};
    // qsort keeps no order among equals, so the unique index as third key makes the result
    // definite. Rows {0, 2, 50}, {1, 3, 10} and {2, 2, 90} come out as 1, 2, 0.
    static const int kDirections[3] = {-1, -1, 1};
    int nRows = rows.size();
    arraySort2DMultiColumn(rows.toArray(), kColumns, kDirections, nRows, 3);
    int **sorted = rows.toArray();
    // The limit applies to the ranked list; the unknown words are all returned.
    for (int k = 0; k < nRows && k < kTWEMaxInDictWords; ++k)
        inDictList.add(order.get(sorted[k][0]));
    return 1;
}

// ---------------------------------------------------------------------------
// Extraction entries

// The list's words joined with "," (the empty string for an empty list).
static JString joined(const JStringList &list) {
    // A comma is a usable separator because no word holds one: the scan ends words at commas, and
    // mapped spellings come from files split at them. copyCut depends on this.
    JSimpleStringBuffer out = (new JSimpleStringBuffer())->exuviate();
    for (int k = 0; k < list.size(); ++k) {
        if (k > 0) out.append(',');
        out.append(list.get(k));
    }
    return out.toString();
}

int CTopicWordExtractor::extractInTavix(const JString &rawText, JString &inDict, JString &outDict) {
    static const char kFailed[] =
        "[Failed] CTopicWordExtractor::extractInTavix > failed when "
        "attempting to extract topic words from the given raw text.\n";
    if (rawText.isNull()) {
        Dbg1(kFailed);
        return 0;
    }
    JString text = cleanText(rawText);
    JStringList inList = (new JStringList())->exuviate();
    JStringList outList = (new JStringList())->exuviate();
    if (!getWords(text, inList, outList)) {
        Dbg1(kFailed);
        return 0;
    }
    Dbg1("In Dictionary: %s\n", narrowed(inList.toString()).data());
    Dbg1("Out of Dictionary: %s\n", narrowed(outList.toString()).data());
    // The outputs are assigned after every check has passed, so a failed call leaves the caller's
    // strings as they were. Two empty lists still count as success.
    inDict = joined(inList);
    outDict = joined(outList);
    Dbg1(
        "CTopicWordExtractor::extractInTavix > %d characters in raw text, %d words found in "
        "dictionary, %d words found out of dictinary\n",
        rawText.length(), inList.size(), outList.size());
    return 1;
}

int CTopicWordExtractor::main(int argc, const char *const *args) {
    selectedLang = -1;
    JString text;
    // args holds the language and the input file without the program name, which TWE_Main has
    // skipped.
    if (argc == 2 && args != nullptr && args[0] != nullptr && args[1] != nullptr) {
        selectedLang = selectLanguage(args[0]);
        if (selectedLang < 0) Dbg1("CTopicWordExtractor::main Error: Invalid Language\n");
        text = readFile(args[1]);
        if (text.isNull())
            Dbg1("Error reading file: %lS\n", (const unsigned short *)JString(args[1]));
    }
    if (argc != 2 || selectedLang < 0 || text.isNull()) {
        Dbg1("Usage: TopicWordExtractor langauge inputfile");
        Dbg1("Language values:");
        for (const JString &file : dictionaryWordsFile) {
            // The codes shown are taken from the file names, so they match what selectLanguage
            // accepts: the part before '_' in the first name gives "EN-CA".
            JString code = file.substring(0, file.indexOf((unsigned short)'_')).toUpperCase();
            Dbg1("%lS", (const unsigned short *)code);
        }
        Dbg1("Note: inputFile must be in UTF-16 encoding");
        Dbg1("Example: TopicWordExtractor EN-US sample-UTF-16.txt");
        return 0;
    }
    // The list and the maps are opened by bare name and so must be in the current directory. The
    // loads are not checked: a missing file gives an empty table, and words are then simply not
    // found in it.
    dictionaryWords = loadWordList(narrowed(dictionaryWordsFile[selectedLang]).data());
    for (int k = 0; k < kTWEEnglishCount; ++k)
        englishWordMappings[k] = loadWordMappingCSV(kMapFiles[k]);
    JStringList inList = (new JStringList())->exuviate();
    JStringList outList = (new JStringList())->exuviate();
    if (!getWords(cleanText(text), inList, outList)) return 0;
    Dbg1("In Dictionary: %s\n", narrowed(inList.toString()).data());
    Dbg1("Out of Dictionary: %s\n", narrowed(outList.toString()).data());
    return 1;
}

// ---------------------------------------------------------------------------
// C interface

int TWE_initInTavix(const char *folder, const char *languageCode) {
    return CTopicWordExtractor::initInTavix(folder, languageCode);
}

int TWE_isInitializedInTavix() { return CTopicWordExtractor::g_bInTavix; }

void TWE_DeinitInTavix() { CTopicWordExtractor::deinitInTavix(); }

// Copies at most size units of result into buffer (size + 1 units) and,
// when the result was cut, drops the last word unless a comma follows it in
// the kept part. A cut that keeps no whole word leaves the buffer empty.
static void copyCut(const JString &result, unsigned short *buffer, int size) {
    const unsigned short *units = result;
    int nUnits = result.length();
    int nKept = nUnits < size ? nUnits : size;
    if (units != nullptr) std::memcpy(buffer, units, sizeof(unsigned short) * (size_t)nKept);
    if (nUnits > size) {
        // With "alpha,beta,gamma" and size 12, the kept part is "alpha,beta,g"; the last comma is
        // at 10, so "alpha,beta" remains. With size 10, the comma at 5 is the last one kept and
        // the result is "alpha".
        int comma = nKept - 1;
        while (comma >= 1 && buffer[comma] != ',') --comma;
        nKept = comma >= 1 ? comma : 0;
    }
    buffer[nKept] = 0;
}

int TWE_Extract(const unsigned short *text, unsigned short *inDict, int inDictSize,
                unsigned short *outDict, int outDictSize) {
    // The sizes leave out the terminator, so each buffer needs room for one unit more; a size of 0
    // is valid and gives an empty string. A call that returns 0 does not touch the buffers.
    if (text == nullptr || inDict == nullptr || outDict == nullptr || inDictSize < 0 ||
        outDictSize < 0)
        return 0;
    JString in, out;
    if (!CTopicWordExtractor::extractInTavix(JString(text), in, out) || in.isNull()) return 0;
    copyCut(in, inDict, inDictSize);
    copyCut(out, outDict, outDictSize);
    return 1;
}

int TWE_ExtractCPP(const unsigned short *text, CFlexStr<unsigned short> &inDict,
                   CFlexStr<unsigned short> &outDict) {
    if (text == nullptr) return 0;
    JString in, out;
    if (!CTopicWordExtractor::extractInTavix(JString(text), in, out) || in.isNull()) return 0;
    inDict = (const unsigned short *)in;
    static const unsigned short kEmpty[1] = {0};
    outDict = out.isNull() ? kEmpty : (const unsigned short *)out;
    return 1;
}

int TWE_Main(int argc, const char *const *argv) {
    MC_ASSERT(!CTopicWordExtractor::g_bInTavix);
    // The harness would replace the maps and the language of the running
    // in-program session; it does not run then.
    if (CTopicWordExtractor::g_bInTavix) return 0;
    if (argv == nullptr || argc < 1) return CTopicWordExtractor::main(0, nullptr);
    // Skips the program name. main accepts exactly two arguments, so passing on up to four still
    // lets it notice surplus ones and print its usage.
    int nArgs = argc - 1 < 4 ? argc - 1 : 4;
    return CTopicWordExtractor::main(nArgs, argv + 1);
}

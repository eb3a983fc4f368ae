// Topic word extractor: proposes the words that characterise a raw text (a
// document the user imports) in two lists, the words the dictionary knows,
// ranked by how often the text uses them, and the words it does not know
// (names, technical terms, misspellings) in the order they first appear.
//
// Design. The text is first cleaned (typographic characters straightened,
// ligatures undone, "Dr. " style abbreviations folded into one-letter
// words), then scanned once character by character. Words broken by
// line-end hyphenation or by split ligatures are dropped; a capitalised word
// is told apart as a proper noun or as a word that is capitalised only
// because it opens a sentence, a line or a bracket.
//
// Two modes share the class's statics, so there is one extractor per
// process:
//   in-program    entered by TWE_initInTavix: dictionary questions go to the
//                 loaded vocabulary (store/TVXDictManWords.h); the word maps come
//                 from a language folder.
//   command line  entered by TWE_Main: a development harness that loads a
//                 plain word list and the word maps from the current folder
//                 and writes its results as trace lines. It refuses to run
//                 while the in-program mode is on.
//
// Languages, by number: 0 en-ca, 1 en-us, 2 en-uk, 3 fr-ca, 4 fr-eur,
// 5 es-la. The three English languages have a word map each (spelling ->
// the spelling of that language).
//
// Word-map file: a text file in any encoding the text-file layer detects,
// one pair per line "value,key" (the second field is the key); a later line
// with the same key replaces the earlier one, a line with one field adds
// nothing, lines are read up to 511 units.
// Word-list file (command line): one "word<TAB>frequency" per line, the
// frequency as decimal digits (of the first 63 units, read from the low
// byte of each, up to the first other unit; at most INT_MAX); a line
// without a TAB adds nothing.
//
// Failures are results (0, 1, null objects); traces go to channel 1.
#pragma once

#include "MapCommon/FlexStr.h"
#include "MapCommon/JTables.h"
#include "MapCommon/JValues.h"

// Number of languages the extractor names, and of English word maps.
enum { kTWELanguageCount = 6, kTWEEnglishCount = 3 };
// Most in-dictionary words an extraction returns.
enum { kTWEMaxInDictWords = 150 };
// How far (in units) the proper-noun test looks ahead for a sentence end.
enum { kTWESentenceLookAhead = 425 };
// Longest path (bytes, with the terminator) of a word-map file.
enum { kTWEMaxPathBytes = 256 };

class CTopicWordExtractor {
public:
    // Dictionary word-list file of each language (index = language number).
    static JString dictionaryWordsFile[kTWELanguageCount];
    // Selected language number, -1 when none.
    static int selectedLang;
    // Spelling maps of the English languages (index = language number).
    static JStrStrHashtable englishWordMappings[kTWEEnglishCount];
    // Command-line mode only: word -> corpus frequency.
    static JStrIntHashtable dictionaryWords;
    // The in-program mode is on.
    static unsigned char g_bInTavix;

    // Enters the in-program mode: selects the language whose file name
    // begins with languageCode (ignoring case, the last match wins) and
    // loads the three English word maps from folder. 1 when the language is
    // known and all three maps loaded non-empty; then the mode is on. 0
    // otherwise, and the mode stays off so that a later call may try again.
    static int initInTavix(const char *folder, const char *languageCode);
    // Leaves the in-program mode: empties the maps, selects no language.
    static void deinitInTavix();

    // Cleans rawText and extracts its words; inDict and outDict receive the
    // two lists joined with "," (no spaces). 1, or 0 for a null text.
    static int extractInTavix(const JString &rawText, JString &inDict, JString &outDict);
    // The cleaned copy of text (the null string for a null text).
    static JString cleanText(const JString &text);
    // Fills two empty lists with the words of a cleaned text. 0 when the
    // text or a list is null or a list is not empty.
    static int getWords(const JString &text, JStringList &inDictList, JStringList &outDictList);

    // The whole text file as a string; null when it cannot be read.
    static JString readFile(const char *path);
    // A word list (see the file header); empty when the file cannot be
    // opened.
    static JStrIntHashtable loadWordList(const char *path);
    // A word map (see the file header); empty when the file cannot be
    // opened.
    static JStrStrHashtable loadWordMappingCSV(const char *path);
    // The word's entry in the language's map; null outside 0 to 2 or
    // without entry.
    static JString mapEnglishWordTo(const JString &word, int language);

    // Dictionary questions of the current mode; a null JInteger for an
    // unknown word.
    static JInteger getFrequencyCaseSensitive(const JString &word);
    static JInteger getFrequencyCaseInsensitive(const JString &word);
    static int inDictionaryCaseSensitive(const JString &word);
    static int inDictionaryCaseInsensitive(const JString &word);
    static int isFunctionWord(const JString &word);
    static int inVocabulary(const JString &word);

    // Sorts rowCount rows by the columnCount sort columns in turn
    // (sortColumns[k] a column index, directions[k] +1 ascending or -1
    // descending). The row pointers are reordered; the rows stay as they are.
    static void arraySort2DMultiColumn(int **rows, const int *sortColumns, const int *directions,
                                       int rowCount, int columnCount);

    // Command-line entry: args are the language code and the input file.
    // 1 when the extraction ran, 0 after the usage text or an error.
    static int main(int argc, const char *const *args);

private:
    static int selectLanguage(const char *languageCode);
    static int loadEnglishMaps(const char *folder, const char *separator);
};

// C interface.

// CTopicWordExtractor::initInTavix; 1 or 0.
int TWE_initInTavix(const char *folder, const char *languageCode);
// The in-program mode flag.
int TWE_isInitializedInTavix();
void TWE_DeinitInTavix();
// Extracts from a NUL-terminated text into two caller buffers of size + 1
// units each: each list, comma-separated, cut to at most size units without
// a partial word (a word that ends exactly at the cut is dropped too), then
// terminated. 1, or 0 without text or buffers, with a negative size, or
// when the extraction failed.
int TWE_Extract(const unsigned short *text, unsigned short *inDict, int inDictSize,
                unsigned short *outDict, int outDictSize);
// The same into two strings, whole. 1 or 0.
int TWE_ExtractCPP(const unsigned short *text, CFlexStr<unsigned short> &inDict,
                   CFlexStr<unsigned short> &outDict);
// Command-line entry: argv[0] is the program; at most four further
// arguments are passed on. The result of CTopicWordExtractor::main, or 0
// while the in-program mode is on.
int TWE_Main(int argc, const char *const *argv);

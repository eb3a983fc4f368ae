// Static topic text parser (prefix STTP_): the keywords of a text the user
// imports into a topic, ranked and grouped by how general they are, plus the
// text's other words.
//
// Design. STTP_Extract loads the extraction data of the vocabulary's
// language (STTP_Init), extracts the longest allowed phrases of the text
// with the word extractor (WdXtr.h), asks the topic companion (VLIF.h) for
// each keyword's document count and summed in-document frequency, and
// fills three lists:
//   extracted   keyword -> rank value (n for the keyword occurring most in
//               the text, ties broken by the companion's frequency, down to
//               1), read in ascending rank order (least frequent first)
//   banded      the keywords whose document count lies in the chosen
//               generality band, read in ascending document count
//   unextracted the text's words outside every keyword occurrence, longer
//               than one unit and not stop words, read in key order
// Keywords are reported in the user's dialect when the language has a
// localisation map.
//
// Data files, in the folder "en_std" or "fr_std" of the base path:
// "extract_allow.str" (allowed words and phrases), "SW.str" (stop words) and
// the dialect mapping files (DialectMap.h). For other languages every word
// of the main dictionary that is neither deleted nor a filler is allowed,
// there are no stop words, and every document count is 0.
//
// Generality bands by document count d, bounds inclusive:
//   1  2000 <= d <= max(64000, documents of the open topic database)
//   2  1200 <= d <= 2000
//   3   400 <= d <= 1200   (also any level not listed)
//   4    50 <= d <= 400
//   5     0 <= d <= 50
//
// States: not initialised -> STTP_Extract -> results readable, band
// changeable -> STTP_DeInit. While initialised the word extractor uses the
// parser's lists; STTP_DeInit gives it back the engine front's (Kvn.h).
//
// Module state; main thread only.
#pragma once

enum {
    kSTTPBasePathUnits = 256,  // capacity of the base path, terminator included
    kSTTPMapUnits = 128        // capacity of a keyword mapped into the dialect
};

// Copies folder (the topic data folder) as the base path. 1; 0 when it is
// null or does not fit kSTTPBasePathUnits (the base path is then as before).
int STTP_SetBasePath(const unsigned short *folder);
// Loads the extraction data for the current vocabulary's language. 1, or 0
// (nothing loaded) without base path or when a data file cannot be read.
int STTP_Init();
// Releases everything; harmless when nothing is loaded.
void STTP_DeInit();
// Extracts text; 1 when the keywords were extracted and the companion gave
// their numbers. 0 for a null text, failed loading (all lists empty), a
// failed extraction, or when the companion is not available or gives a
// bad answer (keyword lists empty; the unextracted words are collected).
int STTP_Extract(const unsigned short *text);
// Refills the banded list from the extracted keywords for level (see the
// table above). Nothing before an extraction.
void STTP_UpdateGenerality(int level);

// Counts, and the i-th word of each list (owned by the module, valid until
// the next extraction or STTP_DeInit); null for i outside [0, count).
int STTP_GetNumExtractedWordsWithNumOfFreq();
const unsigned short *STTP_GetExtractedWordWithNumOfFreqsAt(int i);
int STTP_GetNumUnextractedWords();
const unsigned short *STTP_GetUnextractedWordAt(int i);
int STTP_GetNumMatchedGeneralityWords();
const unsigned short *STTP_GetMatchedGeneralityWordAt(int i);

// The rank value / document count of an extracted keyword (as listed);
// -1 when it is not listed. For tests and the import dialog's display.
int STTP_GetRankOfWord(const unsigned short *word);
int STTP_GetDocCountOfWord(const unsigned short *word);

// Vocabulary manager, text import and export (prefix TVXDictMan_, defined
// in TVXDictManText.cpp): the open vocabulary's words and the current
// topic's words to and from text files and UTF-8 buffers.
//
// Vocabulary text: one word per line, optionally followed by a comma and the
// word's usage example, in the field syntax of UCS2Fields.h (a field holding
// a comma, a double quote or surrounding white space is enclosed in double
// quotes, inner double quotes doubled). Lines of a file are read with at
// most kTVXDictManVocabLineUnits units (the rest of a longer line is
// dropped) and written with at most as many, separated by CR LF.
// Topic text: one word per line.
//
// Files are read with encoding detection and written in the text-file
// encoding code given (TFIO.h). While a progress call-out is registered, the
// file imports report the share of the file's bytes read and the exports
// the share of words written, each time it has grown by at least 10 (the
// first report at 10 or more). Invalid words (TVXDictMan_ValidateWord) are
// passed over without a message. Imports change the vocabulary line by line;
// an import that stops keeps what it added.
//
// Concurrency: main thread only.
#pragma once

enum {
    // Units of a vocabulary text line, without its terminator.
    kTVXDictManVocabLineUnits = 2047,
    // Units of a topic file line; a longer line is cut to these.
    kTVXDictManTopicLineUnits = 44,
    // Units a line of an in-memory import may decode to; longer lines are
    // passed over.
    kTVXDictManBufferVocabLineUnits = 1023,
    kTVXDictManBufferTopicLineUnits = 45
};

// Imports the vocabulary text file at path: for each valid word, with
// addWords its position (added to the user dictionary when new), without
// only an entry the dictionaries hold in exactly that case; that word is
// marked in the current vocabulary and, with importExamples, given the
// line's example (a line without one removes the user's example, or hides
// the main dictionary's). A line of more than 3 fields ends the import
// there. 1 when the file could be read, else 0.
int TVXDictMan_ImportVocabulary(const unsigned short *path, int addWords, int importExamples);
// Writes the words of the current vocabulary in alphabetical order with
// their examples as the lock mode allows. 1 when at least one word was
// written and every write succeeded; else 0 (the lines written so far stay
// in the file; a vocabulary without words leaves an empty text).
int TVXDictMan_ExportVocabulary(const unsigned short *path, unsigned int encoding);
// Adds the valid words of the topic text file at path (each line cut to
// kTVXDictManTopicLineUnits units) to the vocabulary and the current topic,
// with their marks; they are not marked in the current vocabulary. 1 when
// the file could be read, else 0 (also without a current topic).
int TVXDictMan_ImportTopic(const unsigned short *path);
// Writes the current topic's words that a dictionary holds, in
// alphabetical order, one per line. Results as TVXDictMan_ExportVocabulary.
int TVXDictMan_ExportTopic(const unsigned short *path, unsigned int encoding);
// Replaces the user's words by those of a terminated UTF-8 text (lines end
// at LF or CR; empty lines, lines that do not decode and lines longer than
// kTVXDictManBufferVocabLineUnits units are passed over): every user word
// is removed and the main dictionary's user frequencies and in-vocabulary
// marks are cleared, then each valid word is marked in the current
// vocabulary with the user frequency 64 and the line's example. 1, or 0
// for a null text or missing dictionaries (nothing changed).
int TVXDictMan_ImportVocabularyFromUTF8Buffer(const char *text);
// Replaces the current topic's words by those of a terminated UTF-8 text
// (lines as above, at most kTVXDictManBufferTopicLineUnits units): the
// topic is emptied and every mark cleared, then each valid word is added to
// the vocabulary when new, added to the topic and marked. 1, or 0 for a
// null text, missing dictionaries or no current topic (nothing changed).
int TVXDictMan_ImportActiveTopicFromUTF8Buffer(const char *text);

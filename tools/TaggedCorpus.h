// The tagged corpus behind the English data (prefix TaggedCorpus_): which
// of its samples may be used, and how its lines and tokens are read.
//
// Corpus form (the Brown corpus as distributed): one text file per sample,
// named "c", a genre letter 'a'..'r' and a two-digit number ("ca01" ..
// "cr09"), one sentence or heading per line, tokens separated by white
// space, each token "word/tag" (the word is the text before the last '/';
// a token without '/' is all word).
//
// Training and held-out samples: the samples whose number is not divisible
// by 5 are for building data; the others are held out for measuring
// prediction and are never read by a generator.
#pragma once

#include <cstddef>

enum {
    // Longest line read from a sample, in units. A longer line is cut at the
    // last white space that fits, so that no token is read in part.
    kTaggedCorpusMaxLineUnits = 16384
};

// 1 when the sample name (e.g. "ca01") is a training sample: "c", a letter
// 'a'..'r', two digits, the number not divisible by 5. 0 otherwise, also
// for the held-out samples and null.
int TaggedCorpus_IsTrainingSample(const char *name);

// Called for each line of a training sample (terminated UTF-16); returns 1
// to go on, 0 to stop the reading as failed.
typedef int (*TaggedCorpusLineFn)(void *context, const unsigned short *line);

// Reads every training sample found in the folder at utf8Folder and hands
// each line to onLine. The sample names are known, so the folder is never
// listed: every training name is tried in name order and missing ones are
// passed over. *nFiles (may be null) receives the number of samples read.
// 1 when at least one sample was read and onLine never stopped the reading;
// 0 otherwise (also for a null argument or when memory runs out).
int TaggedCorpus_ReadTrainingLines(const char *utf8Folder, TaggedCorpusLineFn onLine, void *context,
                                   int *nFiles);

// One token of a line: the next token at or after *pos (a pointer into a
// terminated line), split into word and tag. *pos moves past the token.
// 1 when a token was found, 0 at the end of the line (null arguments: 0).
// The word may be empty ("/tag"); the tag is empty for a token without '/'.
struct TaggedCorpusToken {
    const unsigned short *word;  // first unit of the word, inside the line
    size_t nWordUnits;           // units of the word
    const unsigned short *tag;   // first unit of the tag, inside the line
    size_t nTagUnits;            // units of the tag
};
int TaggedCorpus_NextToken(const unsigned short **pos, TaggedCorpusToken *token);

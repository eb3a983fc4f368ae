// The English phrase-chunker sources (prefix EngChunks_): the tagged-words
// file and the expressions file that PhrCk_CreateDataFromRawFiles turns
// into the English "PHRCK" data.
//
// Tagged words: every word of the Brown training samples (TaggedCorpus.h)
// made only of word characters and at most 45 units, lower-cased, with the
// tag it carries most often after its Brown tag is collapsed to one of the
// chunker's 22 tags (ties: the smaller tag id); one "word<TAB>TAG" line
// each, UTF-8, in word order. Tokens whose tag collapses to nothing
// (punctuation, "nil") are passed over.
//
// Expressions: the multi-word lemmas of WordNet's four index files
// ("index.noun", "index.verb", "index.adj", "index.adv"), with their
// underscores written as spaces, each once, one a line, UTF-8, sorted;
// lemmas longer than 254 units (more than the pool import keeps) are left
// out.
#pragma once

#include <cstddef>

// The chunker tag id (PhrCkTag, 1..22) of a Brown tag of nUnits units, or 0
// when the tag collapses to none. Title, headline and cited-word marks
// ("-tl", "-hl", "-nc") and the negation mark '*' are ignored; a foreign
// word ("fw-...") is FW; a contraction ("ppss+md") takes its first part.
int EngChunks_CollapseBrownTag(const unsigned short *tag, size_t nUnits);

// Figures of one generation.
struct EngChunksFigures {
    long nTokens;      // tagged tokens read
    int nWords;        // distinct words written
    int nExpressions;  // expressions written
    int nSamples;      // Brown samples read
};

// Writes the tagged-words file from the Brown folder. 1, or 0 when no
// sample could be read or the file cannot be written.
int EngChunks_WriteTaggedWords(const char *corpusFolder, const char *outPath,
                               EngChunksFigures *figures);

// Writes the expressions file from the WordNet folder. 1, or 0 when an
// index file cannot be read or the file cannot be written.
int EngChunks_WriteExpressions(const char *wordnetFolder, const char *outPath,
                               EngChunksFigures *figures);

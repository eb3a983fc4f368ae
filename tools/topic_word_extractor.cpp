// topic_word_extractor: the topic word extractor's development harness
// (Common/TopicWordExtractor.h, command-line mode).
//
//   topic_word_extractor LANGUAGE INPUT_FILE
//
// LANGUAGE is a language code such as EN-US; the word list
// "<language>_dictionary-UTF-16.txt" and the three word maps are read from
// the current folder. The two word lists go out as trace lines (Dbg.h), as
// does the usage text. Exit status 0 when the extraction ran, else 1.
#include "Common/TopicWordExtractor.h"

int main(int argc, char **argv) { return TWE_Main(argc, argv) ? 0 : 1; }

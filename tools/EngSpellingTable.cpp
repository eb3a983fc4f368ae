// The English spelling-to-sound table of the phonetic data (EngSpelling.h):
// the phoneme symbols, the letter chunks with the phoneme strings they can
// sound as, their weak (rarer) sounds, and the vowel and super phonemes.
// Written by hand from English spelling rules; each choice says why.
//
// Phoneme strings are written in the one-unit symbols below. Marks: "^"
// the string is valid only for the word's first chunk, "$" only for its
// last, "!^" not for the first, "!$" not for the last; "×" (here written
// "#", turned into U+00D7 by the generator) means the chunk may be silent
// ("#$" only at the word's end).
#include "tools/EngSpelling.h"

// Pronouncing dictionary phones (the Festival/CMU set, stress removed) to
// symbols: letters where a letter reads naturally, capitals or signs for
// the rest. Every symbol is ASCII, so far below the 256 the data allows,
// and none is one of the marks "^", "$", "!", "|" or "#".
const EngPhone kEngPhones[] = {
    // Consonants: the super phonemes. They carry a word's identity in a
    // misspelling (people rarely lose the consonant skeleton of a word they
    // write by ear), so the distance weighs them 1000 against 800.
    {"b", 'b'},
    {"ch", 'C'},  // church
    {"d", 'd'},
    {"dh", 'D'},  // this
    {"f", 'f'},
    {"g", 'g'},
    {"hh", 'h'},
    {"jh", 'J'},  // judge
    {"k", 'k'},
    {"l", 'l'},
    {"m", 'm'},
    {"n", 'n'},
    {"ng", 'N'},  // sing
    {"p", 'p'},
    {"r", 'r'},
    {"s", 's'},
    {"sh", 'S'},  // ship
    {"t", 't'},
    {"th", 'T'},  // thin
    {"v", 'v'},
    {"w", 'w'},
    {"y", 'y'},  // yes
    {"z", 'z'},
    {"zh", 'Z'},  // vision
    // Vowels.
    {"aa", 'a'},  // father, hot
    {"ae", '@'},  // cat
    {"ah", 'A'},  // cut
    {"ao", 'O'},  // caught
    {"aw", 'W'},  // cow
    {"ax", 'x'},  // about (the unstressed vowel)
    {"ay", 'Y'},  // bite
    {"eh", 'e'},  // bed
    {"er", 'R'},  // bird, butter
    {"ey", 'E'},  // bait
    {"ih", 'i'},  // bit
    {"iy", 'I'},  // beat
    {"ow", 'o'},  // boat
    {"oy", 'Q'},  // boy
    {"uh", 'U'},  // book
    {"uw", 'u'},  // boot
};
const int kEngPhoneCount = (int)(sizeof kEngPhones / sizeof kEngPhones[0]);

// The super phonemes: the 24 consonants (at most 32 are allowed).
const char kEngSuperPhonemes[] = "bCdDfghJklmnNprsStTvwyzZ";
// The vowel phonemes: a chunk that can only sound as a vowel and a
// pronunciation that starts with a consonant (or the reverse) cost a
// little more at the word's start, where writers rarely err.
const char kEngVowels[] = "a@AOWxYeREiIoQUu";

// Chunks: letters -> main phoneme strings, weak phoneme strings. Silent
// signs go with the main strings (a silent chunk is deleted cheaply); weak
// strings are real but rarer sounds; a match through one costs 400 of the
// 1000 a phoneme weighs, so common readings win. The super sounds of a
// chunk (the consonants it can be) are derived from both lists.
const EngChunk kEngChunks[] = {
    // ---- Single vowels: every common reading, since a writer who spells
    // by ear uses any vowel letter for the unstressed vowel.
    {"a", "@|E|a|x|O|e|A", "i"},      // cat cake father about all any was; village
    {"e", "e|I|x|i|#$", "E|A"},       // bed be the(schwa) pretty, silent at the end; cafe, -
    {"i", "i|Y|I|x", "R"},            // bit bite ski pencil; bird (i before r)
    {"o", "a|o|A|O|x|u|U", "i|wA^"},  // hot go son dog lemon do wolf; women, one
    {"u", "A|u|U|x|yu|i", "e|w!^"},   // cut rule put focus use busy; bury, quick
    {"y", "i|Y|I|y", "x"},            // gym my happy yes; satyr
    // ---- Vowel digraphs and trigraphs: one chunk for one sound, so that
    // the distance does not pay for two letters that make one vowel.
    {"ai", "E|e", "Y|i"},            // rain said; aisle, captain
    {"ay", "E", "I|Y"},              // day; quay, aye
    {"au", "O|a", "@|o"},            // haul aunt(US); laugh, mauve
    {"aw", "O", ""},                 // saw
    {"ea", "I|e|E", "x|@"},          // eat bread great; ocean, -
    {"ee", "I", "i"},                // see; been
    {"ei", "E|I|Y", "i|e"},          // vein receive height; foreign, heifer
    {"ey", "E|I", "Y"},              // they key; eye
    {"eu", "u|yu", ""},              // neutral feud
    {"ew", "u|yu", "o"},             // new few; sew
    {"ie", "I|Y|i", "e|x"},          // piece pie sieve; friend, patient
    {"oa", "o", "O"},                // boat; broad
    {"oe", "o|u", "I"},              // toe shoe; phoenix
    {"oi", "Q", "wa"},               // coin; memoir
    {"oy", "Q", ""},                 // boy
    {"oo", "u|U|A", "o"},            // food book blood; brooch
    {"ou", "W|u|A|o|x", "U|O"},      // out you touch soul famous; could, bought
    {"ow", "W|o", ""},               // cow low
    {"ue", "u|yu|#$", ""},           // blue cue, silent at the end (tongue)
    {"ui", "u|i", "Y"},              // fruit build; guide
    {"igh", "Y", ""},                // night
    {"eigh", "E|Y", ""},             // eight height
    {"augh", "O|@f", ""},            // caught laugh
    {"ough", "O|o|u|Af|Of|W", "x"},  // thought though through tough cough bough; borough
    // ---- Vowels before r: the r-coloured vowels are single phonemes in
    // the dictionary (er) or vowel + r.
    {"ar", "ar|Or|R|er", "xr"},  // car war dollar parent; -
    {"er", "R|er|Ir", "ar"},     // her very hero; sergeant
    {"ir", "R|Yr|ir", ""},       // bird fire miracle
    {"or", "Or|R|or", "xr"},     // for word story; -
    {"ur", "R|yUr|Ur", ""},      // turn cure tour
    {"ear", "Ir|R|er", "ar"},    // hear learn bear; heart
    {"our", "Or|Wr|R", "Ur"},    // four hour journey; tour
    // ---- Single consonants.
    {"b", "b|#$", ""},        // bat, silent at the end (debt... "mb" has lamb)
    {"c", "k|s", "S|C"},      // cat city; ocean, cello
    {"d", "d|t", "J"},        // dog walked; soldier
    {"f", "f", "v"},          // fun; of
    {"g", "g|J", "Z"},        // go gem; genre
    {"h", "h|#^", ""},        // hat, silent at the start (honest, hour)
    {"j", "J", "y|h|Z"},      // jam; hallelujah, jose, -
    {"k", "k|#^", ""},        // kit, silent at the start (knee, when cut as k/n)
    {"l", "l", ""},           // let (half and talk are too rare to make every l silent)
    {"m", "m", ""},           // man
    {"n", "n|N", ""},         // net think
    {"p", "p|#^", ""},        // pen, silent at the start (psalm)
    {"q", "k", ""},           // Iraq
    {"r", "r", ""},           // red
    {"s", "s|z", "S|Z"},      // sun has; sure, vision
    {"t", "t", "S|C"},        // top; nation, nature
    {"v", "v", "f"},          // van; -
    {"w", "w", ""},           // we (two and answer are too rare to make every w silent)
    {"x", "ks|gz", "z^|kS"},  // box exam; xylophone, luxury
    {"z", "z", "s|ts"},       // zoo; quartz, pizza
    // ---- Doubled consonants sound once.
    {"bb", "b", ""},
    {"cc", "k|ks", "C"},  // account accept; cappuccino
    {"dd", "d", ""},
    {"ff", "f", ""},
    {"gg", "g", "gJ"},  // egg; suggest
    {"ll", "l", ""},
    {"mm", "m", ""},
    {"nn", "n", ""},
    {"pp", "p", ""},
    {"rr", "r", ""},
    {"ss", "s", "S"},  // miss; mission
    {"tt", "t", ""},
    {"zz", "z", "ts"},  // buzz; pizza
    // ---- Consonant digraphs and clusters with their own sound.
    {"ch", "C|k|S", "J"},   // church chorus chef; sandwich
    {"ck", "k", ""},        // back
    {"dg", "J", ""},        // judgment
    {"dge", "J", ""},       // edge
    {"gh", "g^|f$|#", ""},  // ghost laugh though
    {"gn", "n", "gn!^"},    // sign gnome; signal
    {"gu", "g|gw", ""},     // guess language
    {"kn", "n^|kn!^", ""},  // know acknowledge
    {"mb", "m$|mb", ""},    // lamb number
    {"ng", "N|Ng|nJ", ""},  // sing finger change
    {"nk", "Nk", ""},       // think
    {"ph", "f", "v"},       // phone; Stephen
    {"qu", "kw|k", ""},     // queen antique
    {"rh", "r", ""},        // rhyme
    {"sc", "s|sk", "S"},    // science scan; conscious
    {"sch", "sk", "S"},     // school; schedule
    {"sh", "S", ""},        // ship
    {"tch", "C", ""},       // catch
    {"th", "T|D", "t"},     // thin this; thomas
    {"wh", "w|h", ""},      // what who
    {"wr", "r^", ""},       // write
    // ---- Endings that sound as one unit.
    {"le", "xl$|l", ""},             // table; -
    {"ed", "d$|t$|xd$|id$|ed", ""},  // played walked wanted; bed
    {"es", "z$|iz$|xz$|es", ""},     // goes boxes; rest
    {"tion", "Sxn|Cxn", ""},         // nation question
    {"sion", "Zxn|Sxn", ""},         // vision mansion
    {"cian", "Sxn", ""},             // musician
    {"ture", "CR", ""},              // nature
    {"ous", "xs", ""},               // famous
};
const int kEngChunkCount = (int)(sizeof kEngChunks / sizeof kEngChunks[0]);

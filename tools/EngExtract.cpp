// The English language folder generator (see EngExtract.h).
#include "tools/EngExtract.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"

namespace {

typedef std::u16string Word;
// The map iterates in code-unit order of its keys, so a written file is sorted by key even where
// the value is printed first.
typedef std::map<Word, Word> WordMap;  // key -> value, one value per key

// Units of one line read from an input file (with the terminator).
const int kLineUnits = 1024;

// Stricter than it looks: a capital, digit, apostrophe, hyphen or accented letter rejects the
// whole word, and so does an underscore, which is how WordNet's multi-word lemmas are left out.
// The empty word is rejected too.
bool isPlainWord(const Word &w) {
    if (w.empty()) return false;
    for (char16_t c : w)
        if (c < u'a' || c > u'z') return false;
    return true;
}

// Zero-terminated copy for the store and file calls. Used as a temporary, as in units(w).data(),
// it lives only until the end of the full expression, so the pointer must not be kept.
std::vector<unsigned short> units(const Word &w) {
    std::vector<unsigned short> out(w.begin(), w.end());
    out.push_back(0);
    return out;
}

// Reads two-field lines into pairs (first, second). 1, or 0 when the file
// cannot be opened.
int readPairs(const std::string &path, std::set<std::pair<Word, Word>> *pairs, bool swap) {
    TFIOHandle *file = TFIO_OpenForReadA(path.c_str(), nullptr);
    if (file == nullptr) return 0;
    unsigned short line[kLineUnits];
    unsigned short *fields[3];
    int end = 0;
    while (TFIO_ReadLine(file, line, kLineUnits, nullptr, &end) && !end) {
        int nFields = 0;
        UCS2_SplitLine(line, ',', fields, 3, &nFields);
        // A line with any other number of fields is passed over and is not an error; only a file
        // that cannot be opened makes the result 0.
        if (nFields != 2) continue;
        Word a(fields[0], fields[0] + UCS2_StrLen(fields[0]));
        Word b(fields[1], fields[1] + UCS2_StrLen(fields[1]));
        if (!isPlainWord(a) || !isPlainWord(b) || a == b) continue;
        // Pairs are stored as (us, uk) whichever way the file has them: "colour,color" read with
        // swap and "color,colour" read without both become (color, colour), and the set keeps one.
        pairs->insert(swap ? std::make_pair(b, a) : std::make_pair(a, b));
    }
    TFIO_Close(&file);
    return 1;
}

// Adds key -> value unless key == value; the first value in code-unit
// order wins (the callers add in sorted order).
void add(WordMap &map, const Word &key, const Word &value) {
    // insert leaves an existing entry alone, which is what makes the first value win; assigning
    // through map[key] would let the last one win.
    if (key != value) map.insert({key, value});
}

// Writes "first,second" lines: value,key for word maps, key,value for
// dialect maps. 1 or 0.
int writeMap(const std::string &path, const WordMap &map, bool valueFirst, unsigned encoding) {
    TFIOHandle *file = TFIO_OpenForWriteA(path.c_str(), encoding);
    if (file == nullptr) return 0;
    for (const auto &entry : map) {
        // For the entry color -> colour this gives "colour,color" with valueFirst and
        // "color,colour" without.
        Word line =
            valueFirst ? entry.second + u"," + entry.first : entry.first + u"," + entry.second;
        TFIO_WriteLine(file, units(line).data());
    }
    return TFIO_Close(&file);
}

// The single-word lemmas of WordNet's four index files. 1, or 0 with the
// missing file in *missing.
int readWordnet(const std::string &folder, std::set<Word> *lemmas, std::string *missing) {
    for (const char *name : {"index.noun", "index.verb", "index.adj", "index.adv"}) {
        std::string path = folder + "/" + name;
        std::ifstream in(path);
        if (!in) {
            *missing = path;
            return 0;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == ' ') continue;  // the licence text
            std::string lemma = line.substr(0, line.find(' '));
            // Bytes are widened one by one. A byte outside ASCII cannot become a letter a-z this
            // way, so isPlainWord still rejects such a lemma.
            Word w(lemma.begin(), lemma.end());
            if (isPlainWord(w)) lemmas->insert(w);
        }
    }
    return 1;
}

}  // namespace

// The result is always one of the two inputs, never a blend. organize/organise differ only at
// index 6, z against s, so the answer is organize; color/colour differ in length, so it is colour;
// center/centre differ at index 4 by e against r, so it is centre.
Word EngExtract_CanadianOf(const Word &us, const Word &uk) {
    if (us.size() != uk.size()) return uk;
    Word canadian = uk;
    for (size_t k = 0; k < uk.size(); ++k) {
        if (uk[k] == us[k]) continue;
        // One difference of another kind settles the matter for the UK spelling as a whole, even
        // if a z was already put into the copy at an earlier index.
        if (uk[k] != u's' || us[k] != u'z') return uk;
        canadian[k] = u'z';
    }
    return canadian;
}

int EngExtract_Generate(const EngExtractOptions &options, EngExtractFigures *figures,
                        std::string *message) {
    EngExtractFigures f = {};
    // The set's order, by US word and then by UK word, decides which value survives when a key
    // comes up twice, because add keeps the first.
    std::set<std::pair<Word, Word>> pairs;  // (us, uk)
    for (const std::string &path : options.ukUsPairFiles) {
        if (!readPairs(path, &pairs, true)) {
            *message = "cannot read the spelling pairs " + path;
            return 1;
        }
    }
    for (const std::string &path : options.usUkPairFiles) {
        if (!readPairs(path, &pairs, false)) {
            *message = "cannot read the spelling pairs " + path;
            return 1;
        }
    }
    std::set<Word> lemmas;
    if (!options.wordnetFolder.empty()) {
        std::string missing;
        if (!readWordnet(options.wordnetFolder, &lemmas, &missing)) {
            *message = "cannot read the WordNet index " + missing;
            return 1;
        }
        f.nWordnetLemmas = (int)lemmas.size();
    }

    // The six maps, in code-unit order of their pairs.
    WordMap canadianMap, usMap, ukMap, toUS, toCanadian, toUK;
    WordMap usToUK, usToCanadian;  // for the command-line word lists
    // As ca equals us or uk, some adds of each round have key and value alike and are dropped, and
    // others repeat an entry. (color, colour) gives ca = colour: the Canadian map gets color ->
    // colour, the US map colour -> color, the UK map color -> colour. (organize, organise) gives
    // ca = organize: the Canadian map gets organise -> organize, the US map the same, the UK map
    // organize -> organise.
    for (const auto &pair : pairs) {
        const Word &us = pair.first, &uk = pair.second;
        Word ca = EngExtract_CanadianOf(us, uk);
        if (ca == us) ++f.nCanadianAsUS;
        add(canadianMap, us, ca);
        add(canadianMap, uk, ca);
        add(usMap, uk, us);
        add(usMap, ca, us);
        add(ukMap, us, uk);
        add(ukMap, ca, uk);
        add(toUS, uk, us);
        add(toUS, ca, us);
        add(toCanadian, us, ca);
        add(toCanadian, uk, ca);
        add(toUK, us, uk);
        add(toUK, ca, uk);
        add(usToUK, us, uk);
        // Only the US word is a key here, unlike in toCanadian, so a dictionary word already in UK
        // spelling, such as organise, stays as it is in the Canadian list.
        add(usToCanadian, us, ca);
    }
    f.nPairs = (int)pairs.size();
    f.nMapLines[0] = (int)canadianMap.size();
    f.nMapLines[1] = (int)usMap.size();
    f.nMapLines[2] = (int)ukMap.size();

    const std::string out = options.outFolder + "/";
    const unsigned utf16 = kTFIOEncodingUTF16LE;
    // The first three maps hold the same entries as the last three; the files differ in column
    // order and encoding.
    const struct {
        const char *name;
        const WordMap *map;
        bool valueFirst;
        unsigned encoding;
    } maps[] = {{"spellC_AB-UTF-16.csv", &canadianMap, true, utf16},
                {"spellA_BC-UTF-16.csv", &usMap, true, utf16},
                {"spellB_AC-UTF-16.csv", &ukMap, true, utf16},
                {"map_UKCA_to_US.csv", &toUS, false, kTFIOEncodingUTF8 | kTFIOEncodingNoMark},
                {"map_USUK_to_CA.csv", &toCanadian, false, kTFIOEncodingUTF8 | kTFIOEncodingNoMark},
                {"map_USCA_to_UK.csv", &toUK, false, kTFIOEncodingUTF8 | kTFIOEncodingNoMark}};
    for (const auto &m : maps) {
        if (!writeMap(out + m.name, *m.map, m.valueFirst, m.encoding)) {
            *message = "cannot write " + out + m.name;
            return 1;
        }
    }

    TVXDictInfo *dict = TVXDict_CreateNewDictHandle();
    _StrPool *allowed = StrPl_CreateNewStringPoolHandle();
    // Starts as failure, so the two branches that only set the message need not touch it; the
    // branch with a loaded dictionary clears it.
    int rc = 1;
    std::vector<std::pair<Word, unsigned>> listWords;
    if (dict == nullptr || allowed == nullptr) {
        *message = "out of memory";
    } else if (TVXDiskMan_LoadDictionary(
                   units(Word(options.dictPath.begin(), options.dictPath.end())).data(), dict) !=
               0) {
        *message = "cannot read the main dictionary " + options.dictPath;
    } else {
        rc = 0;
        for (int i = 0; i < TVXDict_GetItemCount(dict) && rc == 0; ++i) {
            if (TVXDict_IsItemDeleted(dict, i)) continue;
            const unsigned short *text = TVXDict_GetWStringOfItem(dict, i);
            if (text == nullptr) continue;
            // The text is copied because the word lists are written after the dictionary has been
            // disposed of.
            Word w(text, text + UCS2_StrLen(text));
            // Stored before the filters below, so fillers, one-letter words and words with
            // capitals reach the command-line lists although the allowed list leaves them out.
            listWords.push_back({w, TVXDict_GetBaseFreqOfItem(dict, i)});
            if (TVXDict_IsItemFiller(dict, i) || w.size() < 2 || !isPlainWord(w)) continue;
            // Without a WordNet folder the lemma set is empty, and testing against it would reject
            // every word; hence the check of the folder first.
            if (!options.wordnetFolder.empty() && lemmas.count(w) == 0) continue;
            if (!StrPl_Insert(allowed, units(w).data(), nullptr, nullptr)) {
                *message = "out of memory";
                rc = 1;
            }
        }
        f.nAllowed = StrPl_GetItemCount(allowed);
        f.nListWords = (int)listWords.size();
        std::string allowPath = out + "extract_allow.str";
        // Zero means success here, the reverse of StrPl_Insert and writeMap.
        if (rc == 0 && StrPl_SaveStringPool(units(Word(allowPath.begin(), allowPath.end())).data(),
                                            nullptr, 0, allowed) != 0) {
            *message = "cannot write " + allowPath;
            rc = 1;
        }
    }
    // Both handles are released before rc is looked at, so the failure paths above share this
    // cleanup.
    StrPl_DisposeStringPoolHandle(&allowed);
    TVXDict_DisposeDictHandle(&dict);
    if (rc != 0) return rc;

    const struct {
        const char *name;
        const WordMap *spelling;  // null: the US words as they are
    } lists[] = {{"en-us_dictionary-UTF-16.txt", nullptr},
                 {"en-uk_dictionary-UTF-16.txt", &usToUK},
                 {"en-ca_dictionary-UTF-16.txt", &usToCanadian}};
    for (const auto &l : lists) {
        TFIOHandle *file = TFIO_OpenForWriteA((out + l.name).c_str(), utf16);
        if (file == nullptr) {
            *message = "cannot write " + out + l.name;
            return 1;
        }
        // Words are respelled one for one and never merged or re-sorted, so each list has
        // nListWords lines in dictionary order.
        for (const auto &entry : listWords) {
            Word w = entry.first;
            if (l.spelling != nullptr) {
                // The lookup is exact and the map's keys are lower-case, so a capitalised word
                // such as Color is written unchanged in all three lists.
                auto found = l.spelling->find(w);
                if (found != l.spelling->end()) w = found->second;
            }
            std::string frequency = std::to_string(entry.second);
            TFIO_WriteLine(file,
                           units(w + u"\t" + Word(frequency.begin(), frequency.end())).data());
        }
        if (!TFIO_Close(&file)) {
            *message = "cannot write " + out + l.name;
            return 1;
        }
    }
    // The figures are handed over only once everything is written; after a failure the caller's
    // struct is untouched. A null pointer means they are not wanted.
    if (figures != nullptr) *figures = f;
    return 0;
}

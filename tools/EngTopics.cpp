// The English topic database generator (EngTopics.h).
#include "tools/EngTopics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "MapCommon/IdStrPl.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "store/MRVDbMan.h"
#include "store/MRVDiskMan.h"
#include "tools/TaggedCorpus.h"

namespace {

typedef std::vector<unsigned short> Units;

Units units(const std::string &s) {
    Units u(s.begin(), s.end());
    u.push_back(0);
    return u;
}

bool isLowerWord(const std::string &w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// Part-of-speech bits of a lemma, as the item word holds them.
enum : uint32_t { kNoun = kMRVItemNoun, kVerb = kMRVItemVerb, kAdj = kMRVItemAdj };

// Weights of one occurrence, by where the word stands (EngTopics.h).
enum {
    kWeightTitle = 8,
    kWeightMember = 6,
    kWeightPart = 3,
    kWeightGloss = 3,
    kWeightNeighbour = 2
};

// A synset of a data file: its words and its pointers.
struct Synset {
    char pos;  // 'n', 'v', 'a'
    uint32_t offset;
    bool instance = false;           // an instance of its hypernym: a person, a place
    std::vector<std::string> words;  // as written, '_' between parts
    struct Pointer {
        std::string symbol;
        char pos;
        uint32_t offset;
        int targetWord;  // 0: the whole synset; else the 1-based word
    };
    std::vector<Pointer> pointers;
    std::string definition;  // the gloss before its first quoted example
};

// Closed-class Brown tags: a word tagged mostly with these is a stop word.
// The tag is compared without its suffixes ("-TL", "-HL", "-NC") and, for a
// contraction ("PPS+BEZ"), by its first part; "*" is "not".
bool isClosedClassTag(std::string tag) {
    size_t cut = tag.find_first_of("+-");
    if (cut != std::string::npos && cut > 0) tag.resize(cut);
    static const char *const kPrefixes[] = {"AT", "AB", "BE", "CC", "CS", "DO", "DT", "EX",
                                            "HV", "IN", "MD", "PP", "QL", "RP", "TO", "WD",
                                            "WP", "WQ", "WR", "CD", "PN", "AP", "*"};
    for (const char *p : kPrefixes)
        if (tag.compare(0, std::strlen(p), p) == 0) return true;
    return false;
}

struct BrownCounts {
    std::unordered_map<std::string, long> total;   // lower-cased word -> tokens
    std::unordered_map<std::string, long> closed;  // of those, closed-class tags
    long nWords = 0;
};

int onBrownLine(void *context, const unsigned short *line) {
    BrownCounts &c = *(BrownCounts *)context;
    const unsigned short *pos = line;
    TaggedCorpusToken t;
    while (TaggedCorpus_NextToken(&pos, &t)) {
        std::string word, tag;
        bool letters = t.nWordUnits > 0;
        for (size_t k = 0; k < t.nWordUnits; ++k) {
            unsigned short u = t.word[k];
            if (u >= 'A' && u <= 'Z') u = (unsigned short)(u - 'A' + 'a');
            if (u < 'a' || u > 'z') letters = false;
            word.push_back((char)(u < 128 ? u : '?'));
        }
        for (size_t k = 0; k < t.nTagUnits; ++k)
            tag.push_back((char)(t.tag[k] < 128 ? t.tag[k] : '?'));
        if (!letters) continue;
        ++c.nWords;
        ++c.total[word];
        for (char &ch : tag)
            if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
        if (isClosedClassTag(tag)) ++c.closed[word];
    }
    return 1;
}

// Keyword co-occurrence in the Brown training samples: the samples are
// cut into blocks of kEngTopicsCoBlockLines lines (a paragraph or so, one
// topic), and for each pair of keywords the number of blocks holding both
// is counted.
struct CoCounts {
    std::function<std::string(const std::string &)> keywordOf;
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> words;
    std::vector<int> blocksOf;                // per id: blocks holding it
    std::unordered_map<uint64_t, int> pairs;  // (low id << 32 | high id) -> blocks
    std::vector<int> block;                   // ids of the current block
    int nLines = 0;
    int nBlocks = 0;

    void flush() {
        std::sort(block.begin(), block.end());
        block.erase(std::unique(block.begin(), block.end()), block.end());
        if (!block.empty()) ++nBlocks;
        for (size_t a = 0; a < block.size(); ++a) {
            ++blocksOf[block[a]];
            for (size_t b = a + 1; b < block.size(); ++b)
                ++pairs[(uint64_t)block[a] << 32 | (uint32_t)block[b]];
        }
        block.clear();
        nLines = 0;
    }
};

int onCoLine(void *context, const unsigned short *line) {
    CoCounts &c = *(CoCounts *)context;
    const unsigned short *pos = line;
    TaggedCorpusToken t;
    while (TaggedCorpus_NextToken(&pos, &t)) {
        std::string word;
        bool letters = t.nWordUnits > 0;
        for (size_t k = 0; k < t.nWordUnits && letters; ++k) {
            const unsigned short u = t.word[k];
            letters = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
            word.push_back((char)u);
        }
        if (!letters) continue;
        const std::string kwd = c.keywordOf(word);
        if (kwd.empty()) continue;
        auto found = c.ids.find(kwd);
        if (found == c.ids.end()) {
            found = c.ids.emplace(kwd, (int)c.words.size()).first;
            c.words.push_back(kwd);
            c.blocksOf.push_back(0);
        }
        c.block.push_back(found->second);
    }
    if (++c.nLines >= kEngTopicsCoBlockLines) c.flush();
    return 1;
}

// The lemmas of index.<name> (single words only) get bit; senses (when
// given) receives each single-word lemma's synset offsets in sense order.
bool readIndex(const std::string &path, uint32_t bit,
               std::unordered_map<std::string, uint32_t> &lemmas,
               std::unordered_map<std::string, std::vector<uint32_t>> *senses) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ' ') continue;  // the licence header
        const std::string lemma = line.substr(0, line.find(' '));
        if (!isLowerWord(lemma)) continue;
        lemmas[lemma] |= bit;
        if (senses == nullptr) continue;
        // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt offsets
        std::vector<std::string> fields;
        size_t start = 0;
        while (start < line.size()) {
            size_t space = line.find(' ', start);
            if (space == std::string::npos) space = line.size();
            if (space > start) fields.push_back(line.substr(start, space - start));
            start = space + 1;
        }
        if (fields.size() < 4) continue;
        const size_t nSynsets = (size_t)std::strtoul(fields[2].c_str(), nullptr, 10);
        if (fields.size() < nSynsets) continue;
        std::vector<uint32_t> &offsets = (*senses)[lemma];
        for (size_t k = fields.size() - nSynsets; k < fields.size(); ++k)
            offsets.push_back((uint32_t)std::strtoul(fields[k].c_str(), nullptr, 10));
    }
    return true;
}

// The noun tag counts of cntlist.rev ("lemma%1:...: sense_number count"):
// lemma -> count per sense number (1-based, index 0 unused); tagged gets
// every lemma of any part of speech tagged at least once. A missing file
// leaves every sense untagged.
void readNounTagCounts(const std::string &path,
                       std::unordered_map<std::string, std::vector<int>> &counts,
                       std::unordered_set<std::string> &tagged) {
    std::ifstream in(path);
    std::string key;
    int sense = 0, count = 0;
    while (in >> key >> sense >> count) {
        const size_t percent = key.find('%');
        if (percent != std::string::npos && count > 0) tagged.insert(key.substr(0, percent));
        if (percent == std::string::npos || percent + 1 >= key.size() || key[percent + 1] != '1' ||
            sense < 1 || sense > 1000)
            continue;
        std::vector<int> &row = counts[key.substr(0, percent)];
        if ((int)row.size() <= sense) row.resize(sense + 1, 0);
        row[sense] += count;
    }
}

bool readExceptions(const std::string &path, std::unordered_map<std::string, std::string> &out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string form, base, rest;
    while (in >> form >> base) {
        std::getline(in, rest);
        if (isLowerWord(form) && isLowerWord(base) && out.find(form) == out.end()) out[form] = base;
    }
    return true;
}

// The definition of a gloss: the text before its first double quote, which
// opens the examples.
std::string definitionOf(const std::string &gloss) {
    std::string d = gloss.substr(0, gloss.find('"'));
    return d;
}

bool readData(const std::string &path, char pos, std::vector<Synset> &out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ' ') continue;
        const size_t bar = line.find(" | ");
        const std::string head = line.substr(0, bar);
        char *p = const_cast<char *>(head.c_str());
        char *end = nullptr;
        Synset s;
        s.pos = pos;
        s.offset = (uint32_t)std::strtoul(p, &end, 10);
        if (end == p) continue;
        std::strtoul(end, &end, 10);  // lexicographer file
        while (*end == ' ') ++end;
        ++end;  // the synset type
        const unsigned long nWords = std::strtoul(end, &end, 16);
        for (unsigned long k = 0; k < nWords; ++k) {
            while (*end == ' ') ++end;
            char *w = end;
            while (*end != ' ' && *end != 0) ++end;
            std::string word(w, end);
            const size_t paren = word.find('(');  // adjective markers: "galore(ip)"
            if (paren != std::string::npos) word.resize(paren);
            s.words.push_back(word);
            std::strtoul(end, &end, 16);  // lex id
        }
        const unsigned long nPointers = std::strtoul(end, &end, 10);
        for (unsigned long k = 0; k < nPointers; ++k) {
            while (*end == ' ') ++end;
            char *sym = end;
            while (*end != ' ' && *end != 0) ++end;
            Synset::Pointer ptr;
            ptr.symbol.assign(sym, end);
            ptr.offset = (uint32_t)std::strtoul(end, &end, 10);
            while (*end == ' ') ++end;
            ptr.pos = *end == 's' ? 'a' : *end;
            if (*end != 0) ++end;
            const unsigned long st = std::strtoul(end, &end, 16);
            ptr.targetWord = (int)(st & 0xFF);
            if (ptr.symbol == "@i") s.instance = true;
            s.pointers.push_back(ptr);
        }
        if (bar != std::string::npos) s.definition = definitionOf(line.substr(bar + 3));
        if (!s.words.empty()) out.push_back(s);
    }
    return true;
}

// Neighbour relations in the order they are read (EngTopics.h).
const char *const kRelationGroups[][8] = {
    {"@", "@i", nullptr},     {"#m", "#s", "#p", "%m", "%s", "%p", nullptr},
    {"&", "^", "+", nullptr}, {"=", nullptr},
    {";c", "-c", nullptr},    {"~", "~i", nullptr},
};

struct Generator {
    std::unordered_map<std::string, uint32_t> pos;  // lemma -> part-of-speech bits
    std::unordered_set<std::string> lemmaSet;
    std::unordered_map<std::string, std::string> exceptions;
    std::unordered_set<std::string> allowed;
    std::unordered_set<std::string> stop;         // stop words and filler
    std::unordered_map<std::string, long> brown;  // Brown training tokens per word
    double perMillion = 0;                        // tokens per million per token counted
    std::map<std::pair<char, uint32_t>, size_t> byOffset;
    std::vector<Synset> synsets;
    unsigned rules = kEngTopicsAllRules;
    std::unordered_map<std::string, std::vector<uint32_t>> nounSenses;  // lemma -> offsets
    std::unordered_map<std::string, std::vector<int>> tagCounts;        // lemma -> count by sense
    std::unordered_set<std::string> tagged;  // lemmas tagged in the sense-tagged texts

    // Whether a member is a word people use: tagged in the sense-tagged
    // texts, or its head word seen in the Brown training samples.
    bool isKnown(const std::string &member) const {
        std::string lower = member;
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (tagged.count(lower) != 0) return true;
        return brown.count(EngTopics_MemberText(lower, kEngTopicsWholeTerms)) != 0;
    }
    std::vector<EngTopicsRole> roles;  // per synset

    // The role of each synset's document. Only the one-word title of a noun
    // synset is a title keyword: a multi-word title ("rocky mountains",
    // "high-rise") would mark its general word ("mountain", "rise") as the
    // title of many documents that are not about it, and the verb and
    // adjective senses of a word ("ship": to hire for work on a ship) would
    // outrank the things it names. The senses of one title word share out
    // the title by EngTopics_SenseRoles.
    void assignRoles() {
        roles.assign(synsets.size(), kEngTopicsPlain);
        for (size_t i = 0; i < synsets.size(); ++i) {
            const Synset &s = synsets[i];
            const bool oneWord = (rules & kEngTopicsWholeTerms) != 0
                                     ? EngTopics_IsOneWord(s.words[0])
                                     : s.words[0].find('_') == std::string::npos;
            if (s.pos == 'n' && oneWord) roles[i] = kEngTopicsTitled;
        }
        for (const auto &entry : nounSenses) {
            const std::string &lemma = entry.first;
            std::vector<EngTopicsSense> senses;
            std::vector<size_t> indexes;
            auto counts = tagCounts.find(lemma);
            for (size_t k = 0; k < entry.second.size(); ++k) {
                auto found = byOffset.find({'n', entry.second[k]});
                if (found == byOffset.end()) continue;
                int count = 0;
                if (counts != tagCounts.end() && k + 1 < counts->second.size())
                    count = counts->second[k + 1];
                senses.push_back({count, synsets[found->second].instance});
                indexes.push_back(found->second);
            }
            const std::vector<EngTopicsRole> r = EngTopics_SenseRoles(senses, rules);
            for (size_t k = 0; k < indexes.size(); ++k) {
                std::string title = synsets[indexes[k]].words[0];
                for (char &c : title)
                    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
                // Only the synsets this word is the title of; a synset that
                // lists it further down has its own title word.
                if (title != lemma || roles[indexes[k]] != kEngTopicsTitled) continue;
                roles[indexes[k]] = r[k];
            }
        }
    }

    // The keyword of a text word, or empty.
    std::string keywordOf(const std::string &word) const {
        std::string lemma = EngTopics_Lemma(word, lemmaSet, exceptions);
        if ((rules & kEngTopicsParticiples) != 0) {
            const std::string verb = EngTopics_ParticipleVerb(lemma, pos, exceptions);
            if (!verb.empty()) lemma = verb;
        }
        if (lemma.size() < 3 || !isLowerWord(lemma)) return std::string();
        if (allowed.count(lemma) == 0 || stop.count(lemma) != 0) return std::string();
        return lemma;
    }

    // Adds each word of text (split at anything but letters and apostrophes)
    // with weight; title words also get the title bit.
    // A definition word must name something of the topic: a noun that is
    // not common in running text, or a rare word of any part of speech
    // ("molten", "volcanic"); definitions are written with general words
    // ("formed", "famous", "consist") that would otherwise become topic
    // words of every document they define.
    bool isSpecific(const std::string &kwd) const {
        auto found = brown.find(kwd);
        const double rate = found == brown.end() ? 0 : found->second * perMillion;
        auto bits = pos.find(kwd);
        const bool noun = bits != pos.end() && (bits->second & kMRVItemNoun) != 0;
        if ((rules & kEngTopicsDefinitionNouns) != 0)
            return noun && rate < kEngTopicsGlossNounPerMillion;
        return rate < kEngTopicsRarePerMillion || (noun && rate < kEngTopicsGlossNounPerMillion);
    }

    void addText(const std::string &text, int weight, bool title,
                 std::map<std::string, std::pair<int, bool>> &doc, bool specific = false) const {
        std::string word;
        for (size_t k = 0; k <= text.size(); ++k) {
            const char c = k < text.size() ? text[k] : ' ';
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') {
                word.push_back(c);
                continue;
            }
            if (!word.empty()) {
                const std::string kwd = keywordOf(word);
                if (!kwd.empty() && (!specific || isSpecific(kwd))) {
                    auto &entry = doc[kwd];
                    entry.first += weight;
                    entry.second = entry.second || title;
                }
                word.clear();
            }
        }
    }

    // A synset member: a single word with weight single, each part of a
    // multi-word member with weight part.
    void addMember(const std::string &member, int single, int part, bool title,
                   std::map<std::string, std::pair<int, bool>> &doc) const {
        addText(EngTopics_MemberText(member, rules), EngTopics_IsOneWord(member) ? single : part,
                title, doc);
    }

    void collect(const Synset &s, bool titled,
                 std::map<std::string, std::pair<int, bool>> &doc) const {
        // Only the one-word title of a noun synset is a title keyword: a
        // multi-word title ("rocky mountains") would mark its general word
        // ("mountain") as the title of many documents that are not about
        // it, and the verb and adjective senses of a word ("ship": to hire
        // for work on a ship) would outrank the things it names.
        for (size_t k = 0; k < s.words.size(); ++k)
            addMember(s.words[k], k == 0 ? kWeightTitle : kWeightMember, kWeightPart,
                      k == 0 && titled, doc);
        addText(s.definition, kWeightGloss, false, doc, true);
        // The grandparents of a titled document: the class its class belongs
        // to ("lettuce" - salad green - vegetable), which the documents of
        // one topic share.
        if (titled && (rules & kEngTopicsGrandparents) != 0)
            for (const Synset::Pointer &ptr : s.pointers) {
                if (ptr.symbol != "@") continue;
                auto parent = byOffset.find({ptr.pos, ptr.offset});
                if (parent == byOffset.end()) continue;
                for (const Synset::Pointer &up : synsets[parent->second].pointers) {
                    if (up.symbol != "@") continue;
                    auto grand = byOffset.find({up.pos, up.offset});
                    if (grand == byOffset.end()) continue;
                    for (const std::string &w : synsets[grand->second].words)
                        addMember(w, kWeightNeighbour, kWeightNeighbour, false, doc);
                }
            }
        int taken = 0;
        for (const auto &group : kRelationGroups) {
            for (const Synset::Pointer &ptr : s.pointers) {
                if (taken >= kEngTopicsMaxNeighbours) return;
                bool inGroup = false;
                for (int g = 0; group[g] != nullptr; ++g)
                    inGroup = inGroup || ptr.symbol == group[g];
                if (!inGroup) continue;
                auto found = byOffset.find({ptr.pos, ptr.offset});
                if (found == byOffset.end()) continue;  // an adverb synset
                const Synset &n = synsets[found->second];
                ++taken;
                if (ptr.targetWord > 0) {
                    if ((size_t)ptr.targetWord <= n.words.size())
                        addMember(n.words[ptr.targetWord - 1], kWeightNeighbour, kWeightNeighbour,
                                  false, doc);
                    continue;
                }
                // The kinds of a thing and the members of a field are many
                // and mostly rare ("challah", "matzah" under bread): only
                // those people use.
                const bool below = ptr.symbol == "~" || ptr.symbol == "~i" || ptr.symbol == "-c";
                for (const std::string &w : n.words)
                    if (!below || (rules & kEngTopicsKnownKinds) == 0 || isKnown(w))
                        addMember(w, kWeightNeighbour, kWeightNeighbour, false, doc);
            }
        }
    }
};

// Writes one side: its table, then its index naming the table.
bool writeSide(const std::string &indexPath, const std::string &tablePath,
               const std::vector<uint32_t> &words, std::vector<MRVDbIndexEntry> &index,
               const std::vector<std::string> &strings) {
    unsigned short name[kMRVDbDepNameUnits] = {0};
    unsigned short stamp[kMRVDbDepStampUnits] = {0};
    if (!_MRVDiskMan_SaveTopicDbTable(units(tablePath).data(), words.data(), (uint32_t)words.size(),
                                      name, stamp))
        return false;
    MRVDb db = {};
    db.pIndex = index.data();
    db.nCount = (int32_t)index.size();
    db.hPool = IdStrPl_CreateNewIdStrPoolHandleWithCapacity((int)strings.size() + 16);
    bool ok = db.hPool != nullptr;
    for (size_t i = 0; ok && i < strings.size(); ++i)
        ok = IdStrPl_InsertWithId(db.hPool, units(strings[i]).data(), (unsigned)index[i].nRowId,
                                  nullptr, nullptr, nullptr, nullptr) == 1;
    ok = ok && _MRVDiskMan_SaveTopicDbIndex(units(indexPath).data(), &db, name, stamp, 1) == 1;
    IdStrPl_DisposeIdStrPoolHandle(&db.hPool);
    return ok;
}

}  // namespace

std::string EngTopics_Lemma(const std::string &word, const std::unordered_set<std::string> &lemmas,
                            const std::unordered_map<std::string, std::string> &exceptions) {
    std::string w;
    for (char c : word) w.push_back(c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c);
    if (w.size() > 2 && w.compare(w.size() - 2, 2, "'s") == 0) w.resize(w.size() - 2);
    while (!w.empty() && w.back() == '\'') w.pop_back();
    while (!w.empty() && w.front() == '\'') w.erase(0, 1);
    if (w.empty()) return w;
    if (lemmas.count(w) != 0) return w;
    auto found = exceptions.find(w);
    if (found != exceptions.end() && lemmas.count(found->second) != 0) return found->second;
    // WordNet's detachment rules for nouns, verbs and adjectives, in turn.
    static const char *const kRules[][2] = {
        {"ses", "s"}, {"xes", "x"}, {"zes", "z"}, {"ches", "ch"}, {"shes", "sh"}, {"men", "man"},
        {"ies", "y"}, {"es", "e"},  {"es", ""},   {"ed", "e"},    {"ed", ""},     {"ing", "e"},
        {"ing", ""},  {"est", ""},  {"est", "e"}, {"er", ""},     {"er", "e"},    {"s", ""}};
    for (const auto &rule : kRules) {
        const size_t n = std::strlen(rule[0]);
        if (w.size() < n || w.compare(w.size() - n, n, rule[0]) != 0) continue;
        const std::string base = w.substr(0, w.size() - n) + rule[1];
        if (!base.empty() && lemmas.count(base) != 0) return base;
    }
    return std::string();
}

std::vector<EngTopicsRole> EngTopics_SenseRoles(const std::vector<EngTopicsSense> &senses,
                                                unsigned rules) {
    std::vector<EngTopicsRole> roles(senses.size(), kEngTopicsTitled);
    bool common = false;
    for (const EngTopicsSense &s : senses) common = common || !s.instance;
    if ((rules & kEngTopicsNoNamesake) != 0 && common)
        for (size_t k = 0; k < senses.size(); ++k)
            if (senses[k].instance) roles[k] = kEngTopicsDrop;
    if ((rules & kEngTopicsCommonSenses) == 0) return roles;
    int top = 0;
    for (size_t k = 0; k < senses.size(); ++k)
        if (roles[k] != kEngTopicsDrop) top = std::max(top, senses[k].tagCount);
    bool first = true, taken = false;
    for (size_t k = 0; k < senses.size(); ++k) {
        if (roles[k] == kEngTopicsDrop) continue;
        const int n = senses[k].tagCount;
        const bool titled = top == 0 ? first : n > 0 && n == top && !taken;
        taken = taken || titled;
        roles[k] = titled ? kEngTopicsTitled : kEngTopicsPlain;
        first = false;
    }
    return roles;
}

std::string EngTopics_ParticipleVerb(
    const std::string &lemma, const std::unordered_map<std::string, uint32_t> &pos,
    const std::unordered_map<std::string, std::string> &exceptions) {
    auto bits = pos.find(lemma);
    if (bits == pos.end() || bits->second != kAdj) return std::string();
    auto isVerb = [&pos](const std::string &w) {
        auto found = pos.find(w);
        return !w.empty() && found != pos.end() && (found->second & kVerb) != 0;
    };
    auto found = exceptions.find(lemma);
    if (found != exceptions.end() && isVerb(found->second)) return found->second;
    const size_t n = lemma.size();
    if (n < 4 || lemma.compare(n - 2, 2, "ed") != 0) return std::string();
    const std::string stem = lemma.substr(0, n - 2);
    const std::string candidates[] = {
        stem,        // heated
        stem + "e",  // baked
        stem.size() >= 2 && stem[stem.size() - 1] == stem[stem.size() - 2]
            ? stem.substr(0, stem.size() - 1)
            : std::string(),                                                          // chopped
        stem.back() == 'i' ? stem.substr(0, stem.size() - 1) + "y" : std::string()};  // dried
    for (const std::string &c : candidates)
        if (isVerb(c)) return c;
    return std::string();
}

std::unordered_map<std::string, std::vector<std::string>> EngTopics_DefinedBy(
    const std::vector<EngTopicsDefinition> &definitions) {
    std::unordered_map<std::string, std::vector<std::pair<long, std::string>>> users;
    for (const EngTopicsDefinition &def : definitions)
        for (const std::string &name : def.names)
            if (name != def.word) users[name].push_back({def.uses, def.word});
    std::unordered_map<std::string, std::vector<std::string>> out;
    for (auto &entry : users) {
        auto &row = entry.second;
        std::sort(row.begin(), row.end(),
                  [](const std::pair<long, std::string> &x, const std::pair<long, std::string> &y) {
                      return x.first > y.first || (x.first == y.first && x.second < y.second);
                  });
        std::vector<std::string> &words = out[entry.first];
        std::unordered_set<std::string> seen;
        for (const auto &user : row)
            if (seen.insert(user.second).second) words.push_back(user.second);
    }
    return out;
}

double EngTopics_CompanyScore(int nBoth, int nFirst, int nSecond, int nBlocks) {
    if (nBoth < kEngTopicsCompanyMinBlocks || nFirst <= 0 || nSecond <= 0) return 0;
    const double lift = (double)nBoth * nBlocks / ((double)nFirst * nSecond);
    if (lift < kEngTopicsCompanyMinLift) return 0;
    return nBoth * std::log(lift);
}

bool EngTopics_IsGeneric(double perMillion, int nDocs) {
    return perMillion >= kEngTopicsGenericPerMillion &&
           nDocs * (double)kEngTopicsGenericDocsPerRate < perMillion;
}

bool EngTopics_IsOneWord(const std::string &member) {
    return member.find_first_of("_- ") == std::string::npos;
}

std::string EngTopics_MemberText(const std::string &member, unsigned rules) {
    std::string text = member;
    std::replace(text.begin(), text.end(), '_', ' ');
    if ((rules & kEngTopicsWholeTerms) == 0 || EngTopics_IsOneWord(member)) return text;
    const size_t cut = text.find_last_of(" -");
    return text.substr(cut + 1);
}

int EngTopics_Generate(const EngTopicsOptions &options, EngTopicsFigures *figures,
                       std::string *message) {
    EngTopicsFigures f = {};
    Generator g;
    const std::string wn = options.wordnetFolder + "/";
    const struct {
        const char *name;
        uint32_t bit;
        char pos;
    } parts[] = {{"noun", kNoun, 'n'}, {"verb", kVerb, 'v'}, {"adj", kAdj, 'a'}};
    for (const auto &part : parts) {
        if (!readIndex(wn + "index." + part.name, part.bit, g.pos,
                       part.pos == 'n' ? &g.nounSenses : nullptr)) {
            *message = "cannot read " + wn + "index." + part.name;
            return 1;
        }
        if (!readExceptions(wn + part.name + ".exc", g.exceptions)) {
            *message = "cannot read " + wn + part.name + ".exc";
            return 1;
        }
    }
    for (const auto &entry : g.pos) g.lemmaSet.insert(entry.first);
    for (const auto &part : parts) {
        if (!readData(wn + "data." + part.name, part.pos, g.synsets)) {
            *message = "cannot read " + wn + "data." + part.name;
            return 1;
        }
    }
    for (size_t i = 0; i < g.synsets.size(); ++i)
        g.byOffset[{g.synsets[i].pos, g.synsets[i].offset}] = i;
    f.nSynsets = (int)g.synsets.size();

    _StrPool *allowed = nullptr;
    if (StrPl_LoadStringPool(units(options.allowPath).data(), nullptr, 0, &allowed) != 0) {
        *message = "cannot read the allowed words " + options.allowPath;
        return 1;
    }
    for (int i = 0; i < StrPl_GetItemCount(allowed); ++i) {
        const unsigned short *s = StrPl_GetStringAt(allowed, i);
        std::string w;
        for (; s != nullptr && *s != 0; ++s) w.push_back(*s < 128 ? (char)*s : '?');
        g.allowed.insert(w);
    }
    StrPl_DisposeStringPoolHandle(&allowed);

    BrownCounts brown;
    int nFiles = 0;
    if (!TaggedCorpus_ReadTrainingLines(options.corpusFolder.c_str(), onBrownLine, &brown,
                                        &nFiles)) {
        *message = "cannot read the Brown training samples in " + options.corpusFolder;
        return 1;
    }
    f.nBrownWords = brown.nWords;
    g.brown = brown.total;
    g.perMillion = brown.nWords > 0 ? 1e6 / brown.nWords : 0;
    const double fillerCount = brown.nWords * (double)kEngTopicsFillerPerMillion / 1e6;
    for (const auto &entry : brown.total) {
        auto closed = brown.closed.find(entry.first);
        const long nClosed = closed == brown.closed.end() ? 0 : closed->second;
        if (2 * nClosed > entry.second) {
            g.stop.insert(entry.first);
        } else if (entry.second >= fillerCount) {
            g.stop.insert(entry.first);
            ++f.nFiller;
        }
    }

    g.rules = options.rules;
    // The words that keep company with each keyword in running text.
    std::unordered_map<std::string, std::vector<std::string>> company;
    if ((options.rules & kEngTopicsCompany) != 0) {
        CoCounts co;
        co.keywordOf = [&g](const std::string &w) { return g.keywordOf(w); };
        int nCoFiles = 0;
        TaggedCorpus_ReadTrainingLines(options.corpusFolder.c_str(), onCoLine, &co, &nCoFiles);
        co.flush();
        std::vector<std::vector<std::pair<double, int>>> best(co.words.size());
        for (const auto &entry : co.pairs) {
            const int a = (int)(entry.first >> 32), b = (int)(entry.first & 0xFFFFFFFFu);
            const double score =
                EngTopics_CompanyScore(entry.second, co.blocksOf[a], co.blocksOf[b], co.nBlocks);
            if (score <= 0) continue;
            best[a].push_back({score, b});
            best[b].push_back({score, a});
        }
        for (size_t a = 0; a < best.size(); ++a) {
            std::vector<std::pair<double, int>> &row = best[a];
            const size_t n = std::min(row.size(), (size_t)kEngTopicsCompanyWords);
            std::partial_sort(row.begin(), row.begin() + n, row.end(),
                              [](const std::pair<double, int> &x, const std::pair<double, int> &y) {
                                  return x.first > y.first ||
                                         (x.first == y.first && x.second < y.second);
                              });
            for (size_t k = 0; k < n; ++k) company[co.words[a]].push_back(co.words[row[k].second]);
        }
    }

    // The documents, each a keyword -> (weight, title) map.
    std::vector<std::map<std::string, std::pair<int, bool>>> docs;
    std::vector<std::string> docNames;
    std::vector<std::string> docTitles;  // the title keyword of a titled document
    std::map<std::string, uint32_t> kwdIds;
    readNounTagCounts(wn + "cntlist.rev", g.tagCounts, g.tagged);
    g.assignRoles();
    for (size_t i = 0; i < g.synsets.size(); ++i) {
        const Synset &s = g.synsets[i];
        if (g.roles[i] == kEngTopicsDrop) continue;
        std::map<std::string, std::pair<int, bool>> doc;
        g.collect(s, g.roles[i] == kEngTopicsTitled, doc);
        if (doc.size() < 2) continue;
        std::string title = s.words[0];
        std::replace(title.begin(), title.end(), '_', ' ');
        for (char &c : title)
            if (c == '/' || c == '\\') c = ' ';
        char folder[64];
        std::snprintf(folder, sizeof folder, "wordnet/%s/%08u/",
                      s.pos == 'n' ? "noun" : (s.pos == 'v' ? "verb" : "adj"), s.offset);
        docNames.push_back(folder + title + ".txt");
        docTitles.push_back(g.roles[i] == kEngTopicsTitled ? g.keywordOf(s.words[0])
                                                           : std::string());
        for (const auto &entry : doc) kwdIds[entry.first] = 0;
        docs.push_back(std::move(doc));
    }
    // Generic words: counted over the documents, then taken out of them and
    // made stop words.
    if ((options.rules & kEngTopicsGenericWords) != 0) {
        std::unordered_map<std::string, int> nDocsOf;
        for (const auto &doc : docs)
            for (const auto &entry : doc) ++nDocsOf[entry.first];
        std::unordered_set<std::string> generic;
        for (const auto &entry : nDocsOf) {
            auto found = g.brown.find(entry.first);
            const double rate = found == g.brown.end() ? 0 : found->second * g.perMillion;
            if (EngTopics_IsGeneric(rate, entry.second)) generic.insert(entry.first);
        }
        for (const std::string &w : generic)
            if (g.stop.insert(w).second) ++f.nGeneric;
        size_t kept = 0;
        for (size_t d = 0; d < docs.size(); ++d) {
            for (const std::string &w : generic) docs[d].erase(w);
            if (docs[d].size() < 2) continue;
            if (kept != d) {
                docs[kept] = std::move(docs[d]);
                docNames[kept] = std::move(docNames[d]);
                docTitles[kept] = std::move(docTitles[d]);
            }
            ++kept;
        }
        docs.resize(kept);
        docNames.resize(kept);
        docTitles.resize(kept);
        kwdIds.clear();
        for (const auto &doc : docs)
            for (const auto &entry : doc) kwdIds[entry.first] = 0;
    }
    // The words a title defines join its document, also once the generic
    // words are known.
    if ((options.rules & kEngTopicsDefinedBy) != 0) {
        std::vector<EngTopicsDefinition> definitions;
        for (size_t i = 0; i < g.synsets.size(); ++i) {
            const Synset &s = g.synsets[i];
            if (g.roles[i] == kEngTopicsDrop || s.words.empty() ||
                !EngTopics_IsOneWord(s.words[0]) || !g.isKnown(s.words[0]))
                continue;
            EngTopicsDefinition def;
            def.word = g.keywordOf(s.words[0]);
            if (def.word.empty()) continue;
            auto found = g.brown.find(def.word);
            def.uses = found == g.brown.end() ? 0 : found->second;
            std::map<std::string, std::pair<int, bool>> named;
            g.addText(s.definition, 1, false, named, true);
            for (const auto &entry : named) def.names.push_back(entry.first);
            definitions.push_back(std::move(def));
        }
        const auto definedBy = EngTopics_DefinedBy(definitions);
        for (size_t d = 0; d < docs.size(); ++d) {
            auto found = definedBy.find(docTitles[d]);
            if (docTitles[d].empty() || found == definedBy.end()) continue;
            int added = 0;
            for (const std::string &w : found->second) {
                if (added >= kEngTopicsDefinedByWords) break;
                if (g.stop.count(w) != 0) continue;
                // A word the document holds already gains weight without
                // taking one of the places. The weight is a definition
                // word's: the same link, read the other way.
                if (docs[d].count(w) == 0) ++added;
                docs[d][w].first += kWeightGloss;
                kwdIds[w] = 0;
            }
        }
    }
    // Company words join the titled documents once the generic words are
    // known, so that they neither count toward nor escape that test.
    for (size_t d = 0; d < docs.size() && !company.empty(); ++d) {
        auto found = company.find(docTitles[d]);
        if (docTitles[d].empty() || found == company.end()) continue;
        for (const std::string &w : found->second) {
            if (g.stop.count(w) != 0) continue;
            docs[d][w].first += kWeightNeighbour;
            kwdIds[w] = 0;
        }
    }
    if (docs.empty() || docs.size() > kMRVMaxId || kwdIds.size() > kMRVMaxId) {
        *message = "no documents, or more documents or keywords than ids";
        return 1;
    }
    uint32_t next = 1;
    std::vector<std::string> kwdStrings;
    for (auto &entry : kwdIds) {
        entry.second = next++;
        kwdStrings.push_back(entry.first);
    }

    std::vector<uint32_t> docWords;
    std::vector<MRVDbIndexEntry> docIndex;
    std::vector<int> sums;
    std::vector<std::vector<uint32_t>> byKwd(kwdIds.size() + 1);
    for (size_t d = 0; d < docs.size(); ++d) {
        const uint32_t docId = (uint32_t)(d + 1);
        docWords.push_back(docId);
        docWords.push_back((uint32_t)docs[d].size());
        int sum = 0;
        // std::map order is code-unit order, which is ascending keyword id.
        for (const auto &entry : docs[d]) {
            const uint32_t freq = (uint32_t)std::min(entry.second.first, (int)kMRVItemFreqMask);
            const uint32_t bits = (freq << kMRVItemFreqShift) | g.pos[entry.first] |
                                  (entry.second.second ? kMRVItemTitle : 0u);
            const uint32_t kwdId = kwdIds[entry.first];
            docWords.push_back(kwdId | bits);
            byKwd[kwdId].push_back(docId | bits);
            sum += (int)freq;
        }
        docIndex.push_back({(int32_t)docId, (uint32_t)(docWords.size() * 4)});
        sums.push_back(sum);
        f.nItems += (long)docs[d].size();
    }
    std::vector<uint32_t> kwdWords;
    std::vector<MRVDbIndexEntry> kwdIndex;
    for (uint32_t k = 1; k < byKwd.size(); ++k) {
        kwdWords.push_back(k);
        kwdWords.push_back((uint32_t)byKwd[k].size());
        kwdWords.insert(kwdWords.end(), byKwd[k].begin(), byKwd[k].end());
        kwdIndex.push_back({(int32_t)k, (uint32_t)(kwdWords.size() * 4)});
    }
    f.nDocs = (int)docs.size();
    f.nKeywords = (int)kwdStrings.size();

    const std::string base = options.outFolder + "/MRVDB";
    if (!writeSide(base + ".dix", base + ".dtb", docWords, docIndex, docNames) ||
        !writeSide(base + ".kix", base + ".ktb", kwdWords, kwdIndex, kwdStrings) ||
        _MRVDiskMan_SaveFreqSumArray(units(base + ".dix").data(), sums.data(), (int)sums.size()) !=
            1) {
        *message = "cannot write the topic database " + base;
        return 1;
    }

    // Stop words, for the static topic parser.
    _StrPool *stopPool = StrPl_CreateNewStringPoolHandle();
    bool ok = stopPool != nullptr;
    std::vector<std::string> stopSorted(g.stop.begin(), g.stop.end());
    std::sort(stopSorted.begin(), stopSorted.end());
    for (size_t i = 0; ok && i < stopSorted.size(); ++i)
        ok = StrPl_Insert(stopPool, units(stopSorted[i]).data(), nullptr, nullptr) != 0;
    f.nStopWords = ok ? StrPl_GetItemCount(stopPool) : 0;
    const std::string swPath = options.outFolder + "/SW.str";
    ok = ok && StrPl_SaveStringPool(units(swPath).data(), nullptr, 0, stopPool) == 0;
    StrPl_DisposeStringPoolHandle(&stopPool);
    if (!ok) {
        *message = "cannot write " + swPath;
        return 1;
    }

    // Load back: both sides with their tables, every row against its index.
    MRVDbMan_Unload();
    ok = MRVDbMan_Load(units(base + ".dix").data(), units(base + ".kix").data()) == 1 &&
         MRVDiskMan_CheckTable(MRVDbMan_GetCurrentDocDbHandle()) == 1 &&
         MRVDiskMan_CheckTable(MRVDbMan_GetCurrentKwdDbHandle()) == 1 &&
         MRVDbMan_GetNumOfDocsInDb() == f.nDocs && MRVDbMan_GetNumOfKwdsInDb() == f.nKeywords &&
         MRVDbMan_GetKwdFreqSumForDoc(f.nDocs) == sums.back();
    for (int k = 1; ok && k <= f.nKeywords; k += 997)
        ok = MRVDbMan_GetDocCountForKwd(k) == (int)byKwd[k].size() &&
             MRVDbMan_FindKwdId(units(kwdStrings[k - 1]).data()) == (uint32_t)k;
    MRVDbMan_Unload();
    if (!ok) {
        *message = "the topic database written to " + base + " does not load back as written";
        return 1;
    }
    if (figures != nullptr) *figures = f;
    return 0;
}

// The English phrase-chunker sources: see EngChunks.h.
#include "tools/EngChunks.h"

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "prediction/PhrCk.h"
#include "tools/TaggedCorpus.h"

namespace {

enum { kMaxWordUnits = 45, kMaxExpressionUnits = 254 };

// Brown tags (after the marks are taken off) and the chunker tag each
// collapses to. Choices beyond the obvious ones:
// - cs (subordinating conjunction: that, if, because) is IN, as in the
//   Penn tags, since it opens a clause as a preposition opens a phrase;
// - abn and abx (all, half, both) are PDT; ap (many, few, next) is JJ;
// - cd and od (numbers) are JJ: no number tag exists and a number modifies
//   the noun after it as an adjective does;
// - the forms of be, do and have (be..., do..., hv...) are VB like every
//   verb form (the chunker has one verb tag);
// - ql and qlp (very, enough) and rn (here, then) are RB; wql (how) is WRB;
// - np (proper nouns) and nr (adverbial nouns: home, today) are NN.
struct BrownTag {
    const char *brown;
    int tag;
};
const BrownTag kBrownTags[] = {
    {"abl", kPhrCkTagRB},   {"abn", kPhrCkTagPDT},  {"abx", kPhrCkTagPDT},  {"ap", kPhrCkTagJJ},
    {"at", kPhrCkTagDT},    {"be", kPhrCkTagVB},    {"bed", kPhrCkTagVB},   {"bedz", kPhrCkTagVB},
    {"beg", kPhrCkTagVB},   {"bem", kPhrCkTagVB},   {"ben", kPhrCkTagVB},   {"ber", kPhrCkTagVB},
    {"bez", kPhrCkTagVB},   {"cc", kPhrCkTagCC},    {"cd", kPhrCkTagJJ},    {"cs", kPhrCkTagIN},
    {"do", kPhrCkTagVB},    {"dod", kPhrCkTagVB},   {"doz", kPhrCkTagVB},   {"dt", kPhrCkTagDT},
    {"dti", kPhrCkTagDT},   {"dts", kPhrCkTagDT},   {"dtx", kPhrCkTagDT},   {"ex", kPhrCkTagEX},
    {"hv", kPhrCkTagVB},    {"hvd", kPhrCkTagVB},   {"hvg", kPhrCkTagVB},   {"hvn", kPhrCkTagVB},
    {"hvz", kPhrCkTagVB},   {"in", kPhrCkTagIN},    {"jj", kPhrCkTagJJ},    {"jjr", kPhrCkTagJJ},
    {"jjs", kPhrCkTagJJ},   {"jjt", kPhrCkTagJJ},   {"md", kPhrCkTagMD},    {"nn", kPhrCkTagNN},
    {"nn$", kPhrCkTagNN},   {"nns", kPhrCkTagNN},   {"nns$", kPhrCkTagNN},  {"np", kPhrCkTagNN},
    {"np$", kPhrCkTagNN},   {"nps", kPhrCkTagNN},   {"nps$", kPhrCkTagNN},  {"nr", kPhrCkTagNN},
    {"nr$", kPhrCkTagNN},   {"nrs", kPhrCkTagNN},   {"od", kPhrCkTagJJ},    {"pn", kPhrCkTagPRP},
    {"pn$", kPhrCkTagPRP},  {"pp$", kPhrCkTagPRPS}, {"pp$$", kPhrCkTagPRP}, {"ppl", kPhrCkTagPRP},
    {"ppls", kPhrCkTagPRP}, {"ppo", kPhrCkTagPRP},  {"pps", kPhrCkTagPRP},  {"ppss", kPhrCkTagPRP},
    {"ql", kPhrCkTagRB},    {"qlp", kPhrCkTagRB},   {"rb", kPhrCkTagRB},    {"rbr", kPhrCkTagRB},
    {"rbt", kPhrCkTagRB},   {"rn", kPhrCkTagRB},    {"rp", kPhrCkTagRP},    {"to", kPhrCkTagTO},
    {"uh", kPhrCkTagUH},    {"vb", kPhrCkTagVB},    {"vbd", kPhrCkTagVB},   {"vbg", kPhrCkTagVB},
    {"vbn", kPhrCkTagVB},   {"vbz", kPhrCkTagVB},   {"wdt", kPhrCkTagWDT},  {"wp$", kPhrCkTagWPS},
    {"wpo", kPhrCkTagWP},   {"wps", kPhrCkTagWP},   {"wql", kPhrCkTagWRB},  {"wrb", kPhrCkTagWRB},
};

std::string narrow(const unsigned short *units, size_t nUnits) {
    std::string out;
    for (size_t i = 0; i < nUnits; ++i) out.push_back(units[i] < 0x80 ? (char)units[i] : '?');
    return out;
}

std::string utf8(const std::u16string &text) {
    std::string out;
    for (char16_t u : text) {
        char bytes[4];
        int n = UCS2_WChar2UTF8Char((unsigned short)u, bytes);
        out.append(bytes, (size_t)(n > 0 ? n : 0));
    }
    return out;
}

struct Counts {
    std::map<std::u16string, std::map<int, long>> byWord;  // word -> tag -> count
    long nTokens = 0;
};

int onLine(void *context, const unsigned short *line) {
    Counts *counts = static_cast<Counts *>(context);
    const unsigned short *pos = line;
    TaggedCorpusToken t;
    while (TaggedCorpus_NextToken(&pos, &t)) {
        int tag = EngChunks_CollapseBrownTag(t.tag, t.nTagUnits);
        if (tag == 0 || t.nWordUnits == 0 || t.nWordUnits > kMaxWordUnits) continue;
        std::u16string word;
        bool plain = true;
        for (size_t i = 0; i < t.nWordUnits && plain; ++i) {
            unsigned short u = t.word[i];
            plain = !UCS2Map_IsWordDelimiter(u);
            word.push_back((char16_t)UCS2_ToLower(u));
        }
        if (!plain) continue;
        ++counts->byWord[word][tag];
        ++counts->nTokens;
    }
    return 1;
}

}  // namespace

int EngChunks_CollapseBrownTag(const unsigned short *tag, size_t nUnits) {
    if (tag == nullptr) return 0;
    std::string text = narrow(tag, nUnits);
    if (text.compare(0, 3, "fw-") == 0) return kPhrCkTagFW;
    size_t plus = text.find('+');
    if (plus != std::string::npos) text.erase(plus);
    // Marks: "-tl" title, "-hl" headline, "-nc" cited word; '*' negation.
    size_t dash = text.find('-');
    if (dash != std::string::npos && dash > 0) text.erase(dash);
    while (!text.empty() && text.back() == '*') text.pop_back();
    if (text.empty() && nUnits > 0 && tag[0] == '*') return kPhrCkTagRB;  // "not"
    for (const BrownTag &b : kBrownTags)
        if (text == b.brown) return b.tag;
    return 0;
}

int EngChunks_WriteTaggedWords(const char *corpusFolder, const char *outPath,
                               EngChunksFigures *figures) {
    Counts counts;
    int nFiles = 0;
    if (!TaggedCorpus_ReadTrainingLines(corpusFolder, onLine, &counts, &nFiles)) return 0;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    int nWords = 0;
    for (const auto &w : counts.byWord) {
        int best = 0;
        long bestCount = 0;
        for (const auto &tc : w.second) {
            if (tc.second > bestCount) {
                best = tc.first;
                bestCount = tc.second;
            }
        }
        out << utf8(w.first) << '\t' << PhrCk_TagName(best) << '\n';
        ++nWords;
    }
    out.close();
    if (!out) return 0;
    if (figures != nullptr) {
        figures->nTokens = counts.nTokens;
        figures->nWords = nWords;
        figures->nSamples = nFiles;
    }
    return 1;
}

int EngChunks_WriteExpressions(const char *wordnetFolder, const char *outPath,
                               EngChunksFigures *figures) {
    std::set<std::string> expressions;
    const char *files[] = {"index.noun", "index.verb", "index.adj", "index.adv"};
    for (const char *name : files) {
        std::ifstream in(std::string(wordnetFolder) + "/" + name, std::ios::binary);
        if (!in) return 0;
        std::string line;
        while (std::getline(in, line)) {
            // The licence lines at the top start with two spaces.
            if (line.empty() || line[0] == ' ') continue;
            std::string lemma = line.substr(0, line.find(' '));
            if (lemma.find('_') == std::string::npos) continue;
            for (char &c : lemma)
                if (c == '_') c = ' ';
            if (lemma.size() > kMaxExpressionUnits) continue;  // WordNet lemmas are ASCII
            expressions.insert(lemma);
        }
    }
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    for (const std::string &e : expressions) out << e << '\n';
    out.close();
    if (!out) return 0;
    if (figures != nullptr) figures->nExpressions = (int)expressions.size();
    return 1;
}

// Topic quality: the words the topic engine offers for seed texts, for
// judging by hand (bench/topic_quality_score.py scores them against the
// judgements in bench/topic_judgements.tsv). It is a program, not a test.
//
//   topic_quality --data FOLDER --seeds FILE [--generality 85,50] [--top 10]
//                 [--docs 1]
//
// FOLDER holds the language folder "en_std" (a topic database, the allowed
// words and the dialect maps), as tools/build_data.sh writes it. FILE holds
// one seed per line, "id<TAB>text"; empty lines and lines starting with
// '#' are skipped. For each generality in turn (the companion's 85, the
// engine's default 50), each seed is searched as the companion does
// (Kvn_search with 75 words at most) and the best --top words by score
// are printed as one line "generality<TAB>id<TAB>word word ..."; with
// --docs 1 the documents the words came from follow as "#" lines.
//
// Timing lines follow, starting with '#': the load (Kvn_LoadKalvoren,
// median and maximum of 5) and one search (median, 99th percentile and
// maximum over every seed and generality, each search repeated 5 times,
// and the first search after the load).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2.h"
#include "bench/BenchStats.h"
#include "store/Kvn.h"
#include "store/MRVDbMan.h"
#include "store/MRVTN.h"

namespace {

const char kUsage[] =
    "usage: topic_quality --data FOLDER --seeds FILE [--generality 85,50] [--top 10]\n";

const int kLoads = 5;
const int kRepeats = 5;
const int kMaxWords = 75;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::vector<unsigned short> wide(const std::string &s) {
    unsigned short *w = UCS2_AUTF82UCS2(s.c_str());
    std::vector<unsigned short> out;
    if (w != nullptr) {
        for (const unsigned short *p = w; *p != 0; ++p) out.push_back(*p);
        free(w);
    }
    out.push_back(0);
    return out;
}

// The words of a "word,score,word,score," list.
std::vector<std::string> wordsOf(const std::string &csv) {
    std::vector<std::string> words;
    size_t start = 0;
    bool isWord = true;
    while (start < csv.size()) {
        size_t comma = csv.find(',', start);
        if (comma == std::string::npos) comma = csv.size();
        if (isWord) words.push_back(csv.substr(start, comma - start));
        isWord = !isWord;
        start = comma + 1;
    }
    return words;
}

// The seed keywords with their document counts, then the documents that
// took part in the selection, best first, with those whose keywords were
// not gathered marked, as "#" lines.
void printDocs() {
    MRVKwdArray *seeds = MRVTN_GetSeedArrayPtr();
    const MRVIAKwdItem *seedItems = seeds != nullptr ? seeds->GetItemArray() : nullptr;
    printf("#   seeds");
    for (int k = 0; seedItems != nullptr && k < seeds->GetItemCount(); ++k) {
        const unsigned short *w = MRVDbMan_GetKwdString((uint32_t)seedItems[k].nKwdId);
        char *utf8 = w != nullptr ? UCS2_AUCS22UTF8(w) : nullptr;
        printf(" %s:%d", utf8 != nullptr ? utf8 : "?", seedItems[k].nFreq);
        free(utf8);
    }
    printf("\n");
    MRVDocArray *docs = MRVTN_GetDocArrayPtr();
    if (docs == nullptr) return;
    const MRVIADocItem *items = docs->GetItemArray();
    const int n = docs->GetItemCount();
    for (int k = 0; items != nullptr && k < n; ++k) {
        char name[512];
        if (MRVTN_GetDocName((uint32_t)items[k].nDocId, name, sizeof name) < 0) continue;
        printf("#   doc %s seeds %u title %u avg %.3f%s\n", name, items[k].nFreq,
               items[k].nNumTitle, items[k].dAvg, k < GetUsedFinalDocCount() ? "" : " (dropped)");
    }
}

}  // namespace

int main(int argc, char **argv) {
    std::string data, seedPath, generalities = "85,50";
    int top = 10;
    bool showDocs = false;
    for (int k = 1; k < argc; k += 2) {
        if (k + 1 >= argc) {
            fputs(kUsage, stderr);
            return 2;
        }
        if (std::strcmp(argv[k], "--data") == 0) {
            data = argv[k + 1];
        } else if (std::strcmp(argv[k], "--seeds") == 0) {
            seedPath = argv[k + 1];
        } else if (std::strcmp(argv[k], "--generality") == 0) {
            generalities = argv[k + 1];
        } else if (std::strcmp(argv[k], "--docs") == 0) {
            showDocs = std::atoi(argv[k + 1]) != 0;
        } else if (std::strcmp(argv[k], "--top") == 0) {
            top = std::atoi(argv[k + 1]);
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (data.empty() || seedPath.empty() || top < 1) {
        fputs(kUsage, stderr);
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> seeds;
    std::ifstream in(seedPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        seeds.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    if (seeds.empty()) {
        fprintf(stderr, "topic_quality: no seeds in %s\n", seedPath.c_str());
        return 1;
    }
    std::vector<int> levels;
    for (const char *p = generalities.c_str(); *p != 0;) {
        levels.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
    }

    const std::string folder = data + "/";
    std::vector<double> loads;
    for (int k = 0; k < kLoads; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (!Kvn_LoadKalvoren_NoReturnPath(1, 1, folder.c_str())) {
            fprintf(stderr, "topic_quality: no English topic data in %s\n", folder.c_str());
            return 1;
        }
        loads.push_back(msSince(start));
    }

    std::vector<double> searches;
    for (int level : levels) {
        Kvn_setParams(kMaxWords, (unsigned)level);
        for (const auto &seed : seeds) {
            const std::vector<unsigned short> text = wide(seed.second);
            for (int r = 0; r < kRepeats; ++r) {
                const auto start = std::chrono::steady_clock::now();
                Kvn_search(text.data());
                searches.push_back(msSince(start));
            }
            CFlexStr<char> csv;
            std::string list;
            if (Kvn_getNumTopicalWords() > 0 && MRVTN_MakeTopicWordCSVList(1, top, csv) &&
                csv.GetBufferPtr() != nullptr)
                list = csv.GetBufferPtr();
            std::string joined;
            for (const std::string &w : wordsOf(list)) joined += (joined.empty() ? "" : " ") + w;
            printf("%d\t%s\t%s\n", level, seed.first.c_str(), joined.c_str());
            if (showDocs) printDocs();
        }
    }
    printf("# load_ms median %.1f max %.1f\n", BenchPercentile(loads, 0.5),
           BenchPercentile(loads, 1.0));
    // The first search after a load also reads the table blocks its rows
    // are in for the first time.
    printf("# search_ms median %.2f p99 %.2f max %.2f first %.2f\n", BenchPercentile(searches, 0.5),
           BenchPercentile(searches, 0.99), BenchPercentile(searches, 1.0),
           searches.empty() ? 0.0 : searches[0]);
    Kvn_unload();
    return 0;
}

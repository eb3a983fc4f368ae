// Topic search benchmark: how long the topic engine takes to load a
// language's topic data and to search for seeds of 10, 50 and 200 words,
// over a synthetic database written with the database writers. It is a
// program, not a test: no figure is judged.
//
// The database is deterministic (a fixed linear congruential generator):
// --docs documents (default 5,000) over a vocabulary of four keywords per
// document, each document holding 40 to 120 keywords drawn with a skew
// toward the common ones (the k-th keyword about as often as 1 / k), with
// frequencies 1 to 127, a title keyword in one document of three, and
// keyword strings "w000001" and on. The allowed list holds every keyword;
// the normaliser one pair. Seeds are texts of 10, 50 and 200 words drawn
// the same skewed way, --searches of each size (default 100).
//
// Figures: the load (Kvn_LoadKalvoren, median and maximum of 11), and per
// seed size the median, 99th percentile and maximum time of one search
// (Kvn_search, which also marks the topic words) and the mean number of
// topic words found. Each is printed beside the last recorded figures
// (topic_last_run.txt beside this source; --record replaces it) when the
// two runs can be compared: the same database and searches, and an
// optimised build without sanitizers.
//
// When the generated English data is present (--english FOLDER, default
// the data folder of tools/build_data.sh, build/data of the source tree),
// the same figures are measured over its "en_std" folder (prefix "en_"),
// with seeds of keywords of that database drawn uniformly by the same
// generator. The last figure is the peak resident memory of the process.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/IdStrPl.h"
#include "MapCommon/StringPool.h"
#include "bench/BenchStats.h"
#include "store/Kvn.h"
#include "store/MRVDbMan.h"
#include "store/MRVDiskMan.h"

#ifndef TAVIX_TOPIC_BENCH_DATA
#define TAVIX_TOPIC_BENCH_DATA "build/data"
#endif
#ifndef TAVIX_TOPIC_BENCH_LAST_RUN
#define TAVIX_TOPIC_BENCH_LAST_RUN "topic_last_run.txt"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BENCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_SANITIZED 1
#endif
#endif

namespace {

const char kUsage[] =
    "usage: topic_bench [--docs N] [--searches N] [--last FILE] [--record]\n"
    "  --docs N      documents of the synthetic database (default 5000)\n"
    "  --searches N  searches per seed size (default 100)\n"
    "  --last FILE   the last recorded figures (default: topic_last_run.txt in bench/)\n"
    "  --record      write this run's figures to that file\n"
    "  --english DIR the data folder holding en_std (default: build/data of the source tree)\n";

const int kLoads = 11;
const int kSeedSizes[] = {10, 50, 200};

struct Options {
    int docs = 5000;
    int searches = 100;
    std::string last = TAVIX_TOPIC_BENCH_LAST_RUN;
    bool record = false;
    std::string english = TAVIX_TOPIC_BENCH_DATA;
};

// A fixed linear congruential generator: the same numbers on every machine.
struct Random {
    uint64_t state = 0x2545F4914F6CDD1Dull;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
    double unit() { return next() / 2147483648.0; }
    // 0 .. n-1, the k-th about as likely as 1 / (k + 1).
    int skewed(int n) {
        const int k = (int)std::exp(unit() * std::log((double)n + 1)) - 1;
        return k < 0 ? 0 : (k >= n ? n - 1 : k);
    }
};

std::vector<unsigned short> wide(const std::string &s) {
    std::vector<unsigned short> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

std::string keyword(int k) {
    char text[16];
    snprintf(text, sizeof text, "w%06d", k + 1);
    return text;
}

// Writes one side: its table, then its index naming the table.
bool writeSide(const std::string &base, const char *indexExt, const char *tableExt,
               const std::vector<uint32_t> &words, std::vector<MRVDbIndexEntry> &index,
               const std::vector<std::string> &strings) {
    unsigned short name[kMRVDbDepNameUnits];
    unsigned short stamp[kMRVDbDepStampUnits];
    if (!_MRVDiskMan_SaveTopicDbTable(wide(base + tableExt).data(), words.data(),
                                      (uint32_t)words.size(), name, stamp))
        return false;
    MRVDb db = {};
    db.pIndex = index.data();
    db.nCount = (int32_t)index.size();
    db.hPool = IdStrPl_CreateNewIdStrPoolHandleWithCapacity((int)strings.size() * 12);
    bool ok = db.hPool != nullptr;
    for (size_t i = 0; ok && i < strings.size(); ++i)
        ok = IdStrPl_InsertWithId(db.hPool, wide(strings[i]).data(), (unsigned)index[i].nRowId,
                                  nullptr, nullptr, nullptr, nullptr) == 1;
    ok = ok && _MRVDiskMan_SaveTopicDbIndex(wide(base + indexExt).data(), &db, name, stamp, 1);
    IdStrPl_DisposeIdStrPoolHandle(&db.hPool);
    return ok;
}

// The synthetic language folder: database, allowed list, normaliser.
bool makeDatabase(const std::string &folder, int nDocs, int *nKeywords) {
    Random r;
    const int vocabulary = nDocs * 4;
    std::vector<std::map<int, uint32_t>> docs(nDocs);  // keyword -> item bits
    std::vector<std::vector<std::pair<int, uint32_t>>> byKwd(vocabulary);
    std::vector<uint32_t> docWords;
    std::vector<MRVDbIndexEntry> docIndex;
    std::vector<int> sums;
    std::vector<std::string> docNames;
    for (int d = 0; d < nDocs; ++d) {
        const int n = 40 + (int)(r.next() % 81);
        for (int k = 0; k < n; ++k) {
            const uint32_t freq = 1 + r.next() % 127;
            docs[d][r.skewed(vocabulary)] = (freq << kMRVItemFreqShift) | kMRVItemNoun;
        }
        if (r.next() % 3 == 0) docs[d].begin()->second |= kMRVItemTitle;
        docWords.push_back((uint32_t)(d + 1));
        docWords.push_back((uint32_t)docs[d].size());
        int sum = 0;
        for (auto &item : docs[d]) {
            docWords.push_back((uint32_t)(item.first + 1) | item.second);
            byKwd[item.first].push_back({d + 1, item.second});
            sum += (int)((item.second >> kMRVItemFreqShift) & kMRVItemFreqMask);
        }
        docIndex.push_back({d + 1, (uint32_t)docWords.size() * 4});
        sums.push_back(sum);
        docNames.push_back("/topics/doc " + std::to_string(d + 1) + ".txt");
    }
    std::vector<uint32_t> kwdWords;
    std::vector<MRVDbIndexEntry> kwdIndex;
    std::vector<std::string> kwdNames;
    CStringPool allowed;
    for (int k = 0; k < vocabulary; ++k) {
        if (byKwd[k].empty()) continue;
        kwdWords.push_back((uint32_t)(k + 1));
        kwdWords.push_back((uint32_t)byKwd[k].size());
        for (auto &item : byKwd[k]) kwdWords.push_back((uint32_t)item.first | item.second);
        kwdIndex.push_back({k + 1, (uint32_t)kwdWords.size() * 4});
        kwdNames.push_back(keyword(k));
        allowed.Insert(wide(keyword(k)).data(), nullptr, nullptr);
    }
    *nKeywords = (int)kwdIndex.size();
    const std::string base = folder + "/MRVDB";
    if (!writeSide(base, ".dix", ".dtb", docWords, docIndex, docNames) ||
        !writeSide(base, ".kix", ".ktb", kwdWords, kwdIndex, kwdNames) ||
        !_MRVDiskMan_SaveFreqSumArray(wide(base + ".dix").data(), sums.data(), (int)sums.size()))
        return false;
    if (allowed.SaveStringPool(wide(folder + "/extract_allow.str").data(), nullptr, 0) != 0)
        return false;
    std::ofstream norm(folder + "/map_UKCA_to_US.csv");
    norm << "colour,color\n";
    return norm.good();
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

typedef std::vector<std::pair<std::string, double>> Figures;

std::map<std::string, double> readFigures(const std::string &path) {
    std::map<std::string, double> figures;
    std::ifstream in(path);
    std::string key;
    double value = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        char name[128];
        if (sscanf(line.c_str(), "%127s %lf", name, &value) == 2) figures[name] = value;
    }
    return figures;
}

const char *buildNotComparable() {
#ifdef BENCH_SANITIZED
    return "this build runs under the sanitizers";
#elif !defined(__OPTIMIZE__)
    return "this build is not optimised";
#else
    return nullptr;
#endif
}

std::string format(double value) {
    char text[32];
    snprintf(text, sizeof text, value >= 100 || value == (long long)value ? "%.0f" : "%.2f", value);
    return text;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--docs" && i + 1 < argc) {
            o.docs = atoi(argv[++i]);
        } else if (arg == "--searches" && i + 1 < argc) {
            o.searches = atoi(argv[++i]);
        } else if (arg == "--last" && i + 1 < argc) {
            o.last = argv[++i];
        } else if (arg == "--english" && i + 1 < argc) {
            o.english = argv[++i];
        } else if (arg == "--record") {
            o.record = true;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (o.docs < 10 || o.searches < 1) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (o.record && buildNotComparable() != nullptr) {
        fprintf(stderr, "topic_bench: not recording: %s\n", buildNotComparable());
        return 2;
    }
    const char *tmp = getenv("TMPDIR");
    std::string rootPath =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/topic_bench.XXXXXX";
    char *root = &rootPath[0];
    if (mkdtemp(root) == nullptr) return 1;
    const std::string folder = std::string(root) + "/en_std";
    int nKeywords = 0;
    if (mkdir(folder.c_str(), 0700) != 0 || !makeDatabase(folder, o.docs, &nKeywords)) {
        fprintf(stderr, "topic_bench: cannot write the database in %s\n", root);
        return 1;
    }

    Figures fig;
    fig.push_back({"docs", (double)o.docs});
    fig.push_back({"keywords", (double)nKeywords});
    fig.push_back({"searches", (double)o.searches});
    std::vector<double> loads;
    for (int k = 0; k < kLoads; ++k) {
        const auto start = std::chrono::steady_clock::now();
        if (!Kvn_LoadKalvoren_NoReturnPath(1, 1, root)) {
            fprintf(stderr, "topic_bench: the database does not load\n");
            return 1;
        }
        loads.push_back(msSince(start));
    }
    fig.push_back({"load_ms_median", BenchPercentile(loads, 0.5)});
    fig.push_back({"load_ms_max", BenchPercentile(loads, 1.0)});

    Random r;
    for (int nWords : kSeedSizes) {
        std::vector<double> times;
        double found = 0;
        for (int s = 0; s < o.searches; ++s) {
            std::string seed;
            for (int w = 0; w < nWords; ++w) seed += (w ? " " : "") + keyword(r.skewed(o.docs * 4));
            const std::vector<unsigned short> text = wide(seed);
            const auto start = std::chrono::steady_clock::now();
            if (!Kvn_search(text.data())) {
                fprintf(stderr, "topic_bench: a search failed\n");
                return 1;
            }
            times.push_back(msSince(start) * 1000.0);
            found += Kvn_getNumTopicalWords();
        }
        const std::string prefix = "seed" + std::to_string(nWords) + "_";
        fig.push_back({prefix + "us_median", BenchPercentile(times, 0.5)});
        fig.push_back({prefix + "us_p99", BenchPercentile(times, 0.99)});
        fig.push_back({prefix + "us_max", BenchPercentile(times, 1.0)});
        fig.push_back({prefix + "words_mean", found / o.searches});
    }
    Kvn_unload();
    for (const char *name : {"MRVDB.dix", "MRVDB.dtb", "MRVDB.kix", "MRVDB.ktb",
                             "extract_allow.str", "map_UKCA_to_US.csv"})
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    rmdir(root);

    struct stat st;
    if (stat((o.english + "/en_std/MRVDB.dix").c_str(), &st) == 0) {
        const std::string data = o.english + "/";
        std::vector<double> enLoads;
        for (int k = 0; k < kLoads; ++k) {
            const auto start = std::chrono::steady_clock::now();
            if (!Kvn_LoadKalvoren_NoReturnPath(1, 1, data.c_str())) {
                fprintf(stderr, "topic_bench: the English data in %s does not load\n",
                        data.c_str());
                return 1;
            }
            enLoads.push_back(msSince(start));
        }
        fig.push_back({"en_docs", (double)MRVDbMan_GetNumOfDocsInDb()});
        fig.push_back({"en_keywords", (double)MRVDbMan_GetNumOfKwdsInDb()});
        fig.push_back({"en_load_ms_median", BenchPercentile(enLoads, 0.5)});
        fig.push_back({"en_load_ms_max", BenchPercentile(enLoads, 1.0)});
        const int nKwds = MRVDbMan_GetNumOfKwdsInDb();
        Random er;
        for (int nWords : kSeedSizes) {
            std::vector<double> times;
            double found = 0;
            for (int s = 0; s < o.searches; ++s) {
                std::string seed;
                for (int w = 0; w < nWords; ++w) {
                    const unsigned short *kwd = MRVDbMan_GetKwdString(
                        (uint32_t)MRVDbMan_GetKwdIdAt((int)(er.next() % nKwds)));
                    seed += w ? " " : "";
                    for (; kwd != nullptr && *kwd != 0; ++kwd) seed.push_back((char)*kwd);
                }
                const std::vector<unsigned short> text = wide(seed);
                const auto start = std::chrono::steady_clock::now();
                if (!Kvn_search(text.data())) {
                    fprintf(stderr, "topic_bench: an English search failed\n");
                    return 1;
                }
                times.push_back(msSince(start) * 1000.0);
                found += Kvn_getNumTopicalWords();
            }
            const std::string prefix = "en_seed" + std::to_string(nWords) + "_";
            fig.push_back({prefix + "us_median", BenchPercentile(times, 0.5)});
            fig.push_back({prefix + "us_p99", BenchPercentile(times, 0.99)});
            fig.push_back({prefix + "us_max", BenchPercentile(times, 1.0)});
            fig.push_back({prefix + "words_mean", found / o.searches});
        }
        Kvn_unload();
    } else {
        printf("No generated English data in %s; run tools/build_data.sh for its figures.\n",
               o.english.c_str());
    }
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        fig.push_back({"peak_rss_kb", (double)usage.ru_maxrss});

    const std::map<std::string, double> last = readFigures(o.last);
    std::vector<std::string> reasons;
    if (buildNotComparable() != nullptr) reasons.push_back(buildNotComparable());
    for (const char *key : {"docs", "searches"}) {
        auto it = last.find(key);
        const double mine = key == std::string("docs") ? o.docs : o.searches;
        if (!last.empty() && (it == last.end() || it->second != mine))
            reasons.push_back(std::string(key) + " differ");
    }
    const bool compare = reasons.empty() && !last.empty();
    if (!reasons.empty()) {
        printf("Not comparable with the last recorded figures (%s): ", o.last.c_str());
        for (size_t k = 0; k < reasons.size(); ++k)
            printf("%s%s", k ? "; " : "", reasons[k].c_str());
        printf(".\n");
    }
    printf("%-24s %14s%s\n", "figure", "this run", compare ? "  last recorded" : "");
    for (const auto &f : fig) {
        auto it = last.find(f.first);
        printf("%-24s %14s", f.first.c_str(), format(f.second).c_str());
        if (compare) printf(" %14s", it == last.end() ? "-" : format(it->second).c_str());
        printf("\n");
    }
    if (o.record) {
        std::ofstream out(o.last);
        out << "# topic_bench figures of one run on one machine (" << o.docs << " documents, "
            << o.searches << " searches per seed size)\n";
        for (const auto &f : fig) out << f.first << " " << format(f.second) << "\n";
        if (!out.good()) return 1;
    }
    return 0;
}

// The English-Russian dictionary of the build tree: loading its prefix index at start-up, one
// lookup over 1,000 common English words (the most frequent words of a corpus novel; the file
// cache warm), with the bytes each lookup reads against its prefix block, and the converter over
// the whole Debian dictionary. Goals: index under 20 ms, lookup median under 2 ms reading no more
// than one block, converter under 10 s.
#include "translate/unitTranslate.h"
#include "unitMakeDictionary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFolder = std::string(VELMORA_BINARY_DIR) + "/";
const std::string kDictdSource = VELMORA_DICTD_SOURCE;

// Bytes this process has read through read calls so far (/proc/self/io "rchar").
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

std::vector<std::string> CommonWords(size_t Count)
{
    std::ifstream in(std::string(VELMORA_CORPUS_DIR) + "/gutenberg/pg1342-pride-and-prejudice.txt");
    std::ostringstream all;
    all << in.rdbuf();
    std::map<std::string, int> counts;
    std::string word;
    for (const char c : all.str() + " ") {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
            ++counts[word];
            word.clear();
        }
    }
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [w, n] : counts)
        byCount.emplace_back(-n, w);
    std::sort(byCount.begin(), byCount.end());
    std::vector<std::string> words;
    for (size_t i = 0; i < byCount.size() && words.size() < Count; ++i)
        words.push_back(byCount[i].second);
    return words;
}

void BM_LoadDictionaryIndex(benchmark::State& State)
{
    for (auto _ : State) {
        TDictionaryIndex index;
        if (!index.LoadFromFile(DictionaryIndexPath(kFolder)))
            State.SkipWithError("no dictionary in the build tree");
        benchmark::DoNotOptimize(index.Entries().data());
    }
}
BENCHMARK(BM_LoadDictionaryIndex)->Unit(benchmark::kMillisecond);

// One pass over the words per iteration; the counters give the median and the slowest single
// lookup and the most bytes any lookup read beyond its own prefix block.
void BM_TranslateCommonWords(benchmark::State& State)
{
    TDictionaryIndex index;
    if (!index.LoadFromFile(DictionaryIndexPath(kFolder))) {
        State.SkipWithError("no dictionary in the build tree");
        return;
    }
    const std::string text = DictionaryTextPath(kFolder);
    const std::vector<std::string> words = CommonWords(1000);
    // What reading /proc/self/io itself adds to its count.
    const long long probeStart = BytesRead();
    const long long probe = BytesRead() - probeStart;
    std::vector<double> times;
    long long worstOverBlock = 0;
    size_t found = 0;
    for (auto _ : State) {
        times.clear();
        found = 0;
        for (const std::string& query : words) {
            std::string word = query;
            std::string transcription;
            std::vector<std::string> article;
            int64_t begin = 0;
            int64_t end = 0;
            index.FindBlock(query.substr(0, 2), begin, end);
            const long long before = BytesRead();
            const auto start = std::chrono::steady_clock::now();
            TranslateWord(index, text, word, transcription, article);
            const auto stop = std::chrono::steady_clock::now();
            const long long read = BytesRead() - before;
            worstOverBlock = std::max(worstOverBlock, read - probe - (end - begin));
            times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
            found += word == query;
        }
    }
    std::sort(times.begin(), times.end());
    State.counters["words"] = static_cast<double>(words.size());
    State.counters["exact_headwords"] = static_cast<double>(found);
    State.counters["median_ms"] = times[times.size() / 2];
    State.counters["p99_ms"] = times[times.size() * 99 / 100];
    State.counters["max_ms"] = times.back();
    State.counters["max_bytes_beyond_block"] = static_cast<double>(worstOverBlock);
}
BENCHMARK(BM_TranslateCommonWords)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MakeDictionary(benchmark::State& State)
{
    for (auto _ : State) {
        std::vector<TDictdEntry> entries;
        std::string error;
        if (!ReadDictdDictionary(
                kDictdSource + ".index", kDictdSource + ".dict.dz", entries, error)) {
            State.SkipWithError(error.c_str());
            return;
        }
        std::string out;
        std::string hash;
        const std::vector<TDictionaryLine> lines = MakeDictionaryLines(entries);
        WriteDictionary(lines, out, hash);
        State.counters["headwords"] = static_cast<double>(lines.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MakeDictionary)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

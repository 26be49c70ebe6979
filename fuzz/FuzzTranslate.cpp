// The dictionary lookup on any index and any dictionary text: the input is the index text, a
// NUL, the query, a NUL and the dictionary text (written to a file, as the lookup reads one).
// Lookups end quietly and never produce more than the rendering of the text.
#include "common/unitAnsi.h"
#include "translate/unitTranslate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string_view TakeField(std::string_view& Input)
{
    const size_t end = Input.find('\0');
    const std::string_view field = Input.substr(0, end);
    Input = end == std::string_view::npos ? std::string_view() : Input.substr(end + 1);
    return field;
}

size_t Bytes(const std::vector<std::string>& Lines)
{
    size_t n = 0;
    for (const std::string& line : Lines)
        n += line.size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static const std::string kPath
        = "/tmp/velmora-fuzz-translate-" + std::to_string(::getpid()) + ".koi";
    std::string_view input(reinterpret_cast<const char*>(Data), Size);
    const std::string_view indexText = TakeField(input);
    const std::string query(TakeField(input));
    const std::string_view text = input;

    std::FILE* file = std::fopen(kPath.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);

    TDictionaryIndex index;
    index.LoadFromText(indexText);
    std::string word = query;
    std::string transcription;
    std::vector<std::string> article;
    TranslateWord(index, kPath, word, transcription, article);
    // Each byte renders as at most two characters; the word is the query (lower-cased when the
    // lookup got that far), nothing, or a headword of the text.
    const bool wordOk = word == query || word == AnsiLowerCase(query) || word.empty()
        || text.find(word) != std::string_view::npos;
    if (Bytes(article) > 2 * text.size() || transcription.size() > 2 * text.size() || !wordOk)
        std::abort();

    std::string blockWord = query;
    TranslateInBlock(text, blockWord, transcription, article);
    if (Bytes(article) > 2 * text.size())
        std::abort();
    return 0;
}

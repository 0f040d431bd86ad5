// The code page 932 codec on 1 MB of mixed Japanese chat text (kanji, kana, half-width kana,
// Latin letters and digits, NEC and IBM extension characters), against memcpy of the same bytes.

#include "bench/BenchReport.h"
#include "text/Cp932Codec.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kTargetBytes = 1 << 20;

const std::u16string& Text() {
    static const std::u16string text = [] {
        const std::u16string sentence =
            u"今日は晴れ。TRPGのセッションを20時から始めます！　ﾀﾞｲｽは2D6、"
            u"①〜③の順で髙橋さん→ソノリテ→山田さん。よろしくお願いします♪\r\n";
        const size_t sentenceBytes = sonorite::EncodeCp932(sentence).size();
        std::u16string whole;
        for (size_t bytes = 0; bytes + sentenceBytes <= kTargetBytes; bytes += sentenceBytes) {
            whole += sentence;
        }
        return whole;
    }();
    return text;
}

const std::string& Bytes() {
    static const std::string bytes = sonorite::EncodeCp932(Text());
    return bytes;
}

void Encode(benchmark::State& state) {
    const std::u16string& text = Text();
    for (auto _ : state) {
        std::string bytes = sonorite::EncodeCp932(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes().size()));
}

void Decode(benchmark::State& state) {
    const std::string& bytes = Bytes();
    for (auto _ : state) {
        std::u16string text = sonorite::DecodeCp932(bytes);
        benchmark::DoNotOptimize(text.data());
    }
    if (sonorite::DecodeCp932(bytes).size() != Text().size()) {
        state.SkipWithError("decoding changed the number of characters");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Copy(benchmark::State& state) {
    const std::string& bytes = Bytes();
    std::string target(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    for (auto [name, function] :
         {std::pair{"cp932_memcpy", &Copy}, std::pair{"cp932_encode", &Encode},
          std::pair{"cp932_decode", &Decode}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(7)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.2);
    }
    main.Run();

    const bench::Collector& results = main.collector;
    const auto rate = [&](const char* name) {
        return results.Counter(name, "bytes_per_second") / 1e6;
    };
    const double copy = rate("cp932_memcpy");
    std::vector<std::vector<std::string>> rows;
    for (auto [label, name] : {std::pair{"memcpy", "cp932_memcpy"},
                               std::pair{"encode (UTF-16 → code page 932)", "cp932_encode"},
                               std::pair{"decode (code page 932 → UTF-16)", "cp932_decode"}}) {
        const double mbs = rate(name);
        rows.push_back({label, bench::Duration(results.Seconds(name)), bench::Fixed(mbs, 0),
                        mbs > 0 ? bench::Fixed(copy / mbs, 0) + "× slower" : "—"});
    }
    rows.front().back() = "—";
    bench::Section section("Code page 932 codec");
    section.Paragraph("1 MB (" + std::to_string(Bytes().size()) + " bytes of code page 932, " +
                      std::to_string(Text().size()) +
                      " UTF-16 units) of mixed Japanese chat text; MB/s counted on the code page "
                      "932 bytes, median of 7 repetitions. No target: reported.");
    section.Table({"operation", "median per MB", "MB/s", "against memcpy"}, rows);
    section.Errors(results);
    main.Summarize("code page 932 codec",
                   "encode " + bench::Fixed(rate("cp932_encode"), 0) + " MB/s, decode " +
                       bench::Fixed(rate("cp932_decode"), 0) + " MB/s (memcpy " +
                       bench::Fixed(copy, 0) + " MB/s)",
                   "report", std::nullopt);
    section.Write(main.reportPath);
    return 0;
}

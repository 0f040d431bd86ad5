#pragma once

// What every benchmark program shares: the console output of Google Benchmark, the medians of
// its repetitions kept for the report, and the report's Markdown section.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Prints the runs as the console reporter does and keeps, per benchmark, the median of its
// repetitions (or its only run).
class Collector : public benchmark::ConsoleReporter {
public:
    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;

    // By the benchmark's name and arguments ("log_growth/1000"); nullptr when it did not run.
    const Run* Find(const std::string& name) const;
    // The median real time per iteration in seconds; 0 when it did not run.
    double Seconds(const std::string& name) const;
    // The median of a counter; 0 when it did not run.
    double Counter(const std::string& name, const std::string& counter) const;
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    std::map<std::string, Run> medians_;
    std::vector<std::string> errors_;
};

// Runs the registered benchmarks with the collector. Takes the program's own options out of argv
// first: --report=FILE (sections are appended to it) and --summary=FILE (one table row per
// figure is appended to it).
struct BenchMain {
    // `interleave`: the repetitions of all benchmarks run in a random order, so that a figure and
    // its baseline meet the same disturbances of a shared machine.
    BenchMain(int& argc, char** argv, bool interleave = false);
    void Run();
    // A row of the summary: the figure, what was measured, the target and whether it was met
    // (nothing for figures that are only reported).
    void Summarize(const std::string& figure, const std::string& result, const std::string& target,
                   std::optional<bool> met) const;

    Collector collector;
    std::string reportPath;
    std::string summaryPath;
};

// One section of RESULTS.md: a title, paragraphs and tables, appended to the report file (and
// printed) when written.
class Section {
public:
    explicit Section(const std::string& title);
    void Paragraph(const std::string& text);
    void Table(const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows);
    void Errors(const Collector& collector);
    void Write(const std::string& path) const;

private:
    std::string text_;
};

std::string Verdict(bool met);
// "61.8 µs", "4.20 ms", "1.35 s": three significant digits in the unit that suits.
std::string Duration(double seconds);
std::string Fixed(double value, int decimals);
std::string Ratio(double value);
std::string Bytes(double bytes);

double Median(std::vector<double> values);
// The process's resident set size in bytes, from /proc/self/statm.
double ResidentBytes();

} // namespace bench

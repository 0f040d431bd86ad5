#include "bench/BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace bench {

namespace {

std::string KeyOf(const benchmark::BenchmarkReporter::Run& run) {
    const benchmark::BenchmarkName& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

} // namespace

void Collector::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            errors_.push_back(KeyOf(run) + ": " + run.error_message);
            continue;
        }
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") {
                medians_[KeyOf(run)] = run;
            }
        } else if (run.repetitions <= 1) {
            medians_[KeyOf(run)] = run;
        }
    }
}

const benchmark::BenchmarkReporter::Run* Collector::Find(const std::string& name) const {
    const auto found = medians_.find(name);
    return found == medians_.end() ? nullptr : &found->second;
}

double Collector::Seconds(const std::string& name) const {
    const Run* run = Find(name);
    if (run == nullptr) {
        return 0;
    }
    return run->GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run->time_unit);
}

double Collector::Counter(const std::string& name, const std::string& counter) const {
    const Run* run = Find(name);
    if (run == nullptr) {
        return 0;
    }
    const auto found = run->counters.find(counter);
    return found == run->counters.end() ? 0 : found->second.value;
}

BenchMain::BenchMain(int& argc, char** argv, bool interleave) {
    const auto take = [](const char* argument, const std::string& option, std::string& value) {
        if (std::strncmp(argument, option.c_str(), option.size()) != 0) {
            return false;
        }
        value = argument + option.size();
        return true;
    };
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (!take(argv[i], "--report=", reportPath) && !take(argv[i], "--summary=", summaryPath)) {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    std::vector<char*> arguments(argv, argv + argc);
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (interleave) {
        arguments.insert(arguments.begin() + 1, interleaving);
    }
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
}

void BenchMain::Run() {
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
}

void BenchMain::Summarize(const std::string& figure, const std::string& result,
                          const std::string& target, std::optional<bool> met) const {
    const std::string row = "| " + figure + " | " + result + " | " + target + " | " +
                            (met ? Verdict(*met) : std::string("reported")) + " |\n";
    std::cout << row;
    if (!summaryPath.empty()) {
        std::ofstream(summaryPath, std::ios::app) << row;
    }
}

Section::Section(const std::string& title) {
    text_ = "## " + title + "\n\n";
}

void Section::Paragraph(const std::string& text) {
    text_ += text + "\n\n";
}

void Section::Table(const std::vector<std::string>& header,
                    const std::vector<std::vector<std::string>>& rows) {
    const auto line = [this](const std::vector<std::string>& cells) {
        text_ += "|";
        for (const std::string& cell : cells) {
            text_ += " " + cell + " |";
        }
        text_ += "\n";
    };
    line(header);
    text_ += "|";
    for (size_t i = 0; i < header.size(); ++i) {
        text_ += "---|";
    }
    text_ += "\n";
    for (const auto& row : rows) {
        line(row);
    }
    text_ += "\n";
}

void Section::Errors(const Collector& collector) {
    for (const std::string& error : collector.Errors()) {
        text_ += "- **error** " + error + "\n";
    }
    if (!collector.Errors().empty()) {
        text_ += "\n";
    }
}

void Section::Write(const std::string& path) const {
    std::cout << "\n" << text_ << std::flush;
    if (!path.empty()) {
        std::ofstream(path, std::ios::app) << text_;
    }
}

std::string Verdict(bool met) {
    return met ? "met" : "**missed**";
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

namespace {

std::string ThreeDigits(double value) {
    return Fixed(value, value >= 100 ? 0 : value >= 10 ? 1 : 2);
}

} // namespace

std::string Duration(double seconds) {
    if (seconds <= 0) {
        return "—";
    }
    if (seconds < 1e-3) {
        return ThreeDigits(seconds * 1e6) + " µs";
    }
    if (seconds < 1) {
        return ThreeDigits(seconds * 1e3) + " ms";
    }
    return ThreeDigits(seconds) + " s";
}

std::string Ratio(double value) {
    return Fixed(value, 2) + "×";
}

std::string Bytes(double bytes) {
    if (bytes >= 1024 * 1024) {
        return Fixed(bytes / (1024 * 1024), 1) + " MiB";
    }
    if (bytes >= 1024) {
        return Fixed(bytes / 1024, 1) + " KiB";
    }
    return Fixed(bytes, 0) + " B";
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    return (upper + *std::max_element(values.begin(),
                                      values.begin() + static_cast<std::ptrdiff_t>(middle))) /
           2;
}

double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

} // namespace bench

// The log as it grows: one received chat line rendered when the log already holds 1,000,
// 10,000 and 100,000 lines, and saving the log as TXT, RTF and HTML at 10,000 and 100,000 lines.
// One window grows through the sizes in turn.

#include "bench/BenchReport.h"
#include "bench/BenchWindow.h"
#include "gui/DesignFont.h"
#include "logfile/SavedLog.h"
#include "text/Cp932Qt.h"
#include "util/FileReplace.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Nine repetitions of twenty lines add 180 lines at one size, so the figure labelled 1,000 covers
// a log of 1,000 to 1,180 lines. Keep the product small against the smallest size, or the label no
// longer describes the log.
constexpr int kGrowthSamples = 20;
constexpr int kGrowthRepetitions = 9;
constexpr int kSaveRepetitions = 9;

// The double-based duration keeps the fraction; a cast to whole seconds would turn a call of 300
// microseconds into 0.
double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Shared by the growth and save benchmarks, and read by WidgetAlone for the log's size, so main
// builds it before any benchmark runs.
std::unique_ptr<bench::BenchWindow> window;
// Kept by hand: whatever adds lines to the window's log must update this count, as GrowTo and
// LogGrowth do, because the next top-up is worked out from it.
long chatLines = 0;
// This and filledLines cover the top-ups in GrowTo, not the lines timed in LogGrowth. In a full
// run the top-ups are 1,000, then 10,000 - 1,180 = 8,820, then 100,000 - 10,180 = 89,820, which
// makes 99,640 lines.
double fillSeconds = 0;
long filledLines = 0;

// Tops the log up to the given size and never shrinks it. Later repetitions of a size, and the
// saves that follow it, find enough lines and return at once, so each size is filled once.
void GrowTo(long lines) {
    if (chatLines >= lines) {
        return;
    }
    const auto start = Clock::now();
    bench::FillLog(window->Form(), lines - chatLines);
    fillSeconds += Seconds(Clock::now() - start);
    filledLines += lines - chatLines;
    chatLines = lines;
}

// One ShowIncoming, then what it leaves for the event loop (layout, scrolling, painting).
void LogGrowth(benchmark::State& state) {
    // Filling stays out of the figure: it runs before the loop, and under manual timing just the
    // value passed to SetIterationTime counts.
    GrowTo(state.range(0));
    std::vector<double> calls;
    for (auto _ : state) {
        const auto start = Clock::now();
        window->Form().ShowIncoming(bench::kChatSender, bench::ChatText());
        // This reading splits the sample: the counter takes start to called, while the reported
        // time runs from start to settled and so includes the call.
        const auto called = Clock::now();
        // Pending events must run inside the sample; otherwise the layout and painting of one line
        // would be charged to a later one.
        bench::Settle();
        const auto settled = Clock::now();
        ++chatLines;
        calls.push_back(Seconds(called - start));
        state.SetIterationTime(Seconds(settled - start));
    }
    // Counters are plain numbers without a unit, so the scale lives in the name; main multiplies
    // by 1e-6 to get seconds back.
    state.counters["call_us"] = bench::Median(calls) * 1e6;
    state.counters["lines"] = static_cast<double>(chatLines);
}

// The log widget alone, for comparison: a QTextEdit set up as the window's log (size, font,
// read-only rich text) receiving the same two insertions per chat line, bold name then text, with
// nothing of the program around it.
std::unique_ptr<QTextEdit> edit;

void WidgetAlone(benchmark::State& state) {
    // Static because the function is entered anew for each repetition while the widget lives on.
    // The second repetition at 1,000 finds 1,020 lines here and skips the fill.
    static long lines = 0;
    if (!edit) {
        edit = std::make_unique<QTextEdit>();
        // Leaving out the editing flag is what makes the widget read-only; selection by mouse and
        // keyboard still works.
        edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        edit->document()->setDefaultFont(sonorite::DesignFont(13, false));
        // With undo on, the document would also record every insertion, a cost that has nothing to
        // do with showing the line.
        edit->setUndoRedoEnabled(false);
        // An equal size gives the same wrapping width and painted area, without which the two
        // figures could not be compared.
        edit->resize(window->Log()->size());
        edit->show();
    }
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat normal;
    normal.setFontWeight(QFont::Normal);
    // The newline leads, so each insertion opens a new paragraph and the text ends without an
    // empty one. The widget's very first paragraph stays blank.
    const QString name = QStringLiteral("\n[%1] ").arg(QString::fromLatin1(bench::kChatSender));
    const QString text = sonorite::FromCp932(bench::ChatText());
    const auto addLine = [&] {
        // textCursor returns a copy. Inserting through it changes the document, but the widget's
        // own cursor takes up the new position through setTextCursor.
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(name, bold);
        cursor.insertText(text, normal);
        edit->setTextCursor(cursor);
    };
    for (; lines < state.range(0); ++lines) {
        addLine();
        // Runs the event loop after every 64th line, when lines is 63, 127 and so on, since the
        // counter is raised after this test. Layout and painting work is thus spread over the fill
        // and does not pile up until its end.
        if (lines % 64 == 63) {
            bench::Settle();
        }
    }
    // Clears what the last lines of the fill left behind, so the first timed sample does not pay
    // for it.
    bench::Settle();
    for (auto _ : state) {
        const auto start = Clock::now();
        addLine();
        bench::Settle();
        ++lines;
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
}

// The save command as the user gives it; the time is until its confirmation is up, which is
// when the file has been written. The confirmation is then answered.
enum class Format { Text, RichText, Html };

void SaveLog(benchmark::State& state, Format format) {
    GrowTo(state.range(0));
    // Both flags are written on every call because the window still holds those of the previous
    // format; plain text is the case where both are false.
    window->Form().State().UseRichTextLog = format == Format::RichText;
    window->Form().State().UseHtmlLog = format == Format::Html;
    const QString pattern = format == Format::Html       ? QStringLiteral("*.html")
                            : format == Format::RichText ? QStringLiteral("*.RTF")
                                                         : QStringLiteral("*.TXT");
    for (auto _ : state) {
        Clock::time_point confirmed{};
        QString shownText;
        QTimer answer;
        // Interval 0 fires whenever the event loop has nothing else to do. The save command does
        // not return while its box is open, so the box has to be noticed and answered from inside
        // the event loop that runs meanwhile.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Early ticks find no modal widget, one of another kind, or a box not yet visible; the
            // timer keeps running and looks again.
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            // Read before the box is closed, so that answering it is not part of the save time.
            confirmed = Clock::now();
            answer.stop();
            shownText = box->text();
            box->accept();
        });
        answer.start();
        const auto start = Clock::now();
        window->Form().RunCommand([] { window->Form().N2Click(); });
        // shownText stays empty if no box was answered, so this catches both a missing
        // confirmation and one with other words. Without the check, a failed save would be
        // reported as a very fast one.
        if (shownText != QStringLiteral("ログを保存しました")) {
            state.SkipWithError(("the save said: " + shownText.toStdString()).c_str());
            break;
        }
        state.SetIterationTime(Seconds(confirmed - start));
    }
    // The file is found by its extension, as its name is not known here. Taking the first match
    // relies on the clean-up at the end of this function, which leaves no file of an earlier
    // repetition.
    const QFileInfoList files = QDir(window->AppDir()).entryInfoList({pattern}, QDir::Files);
    state.counters["file_bytes"] = files.isEmpty() ? 0 : static_cast<double>(files.first().size());
    state.counters["lines"] = static_cast<double>(chatLines);
    // The file step alone (temporary file, write, sync, rename) with the same bytes: the part
    // of the figure that is the disk's.
    if (!files.isEmpty()) {
        const std::string bytes =
            sonorite::ReadWholeFile(files.first().filePath().toStdString()).value_or("");
        std::vector<double> writes;
        // The median of three keeps one slow sync from setting the figure.
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            sonorite::WriteSavedLog((window->AppDir() + QStringLiteral("write-only")).toStdString(),
                                    bytes);
            writes.push_back(Seconds(Clock::now() - start));
        }
        state.counters["write_ms"] = bench::Median(writes) * 1e3;
        QFile::remove(window->AppDir() + QStringLiteral("write-only"));
    }
    for (const QFileInfo& file : files) {
        QFile::remove(file.filePath());
    }
}

// The three wrappers share one plain function type, which lets RegisterSaves put their addresses
// into a single braced list of pairs.
void SaveText(benchmark::State& state) {
    SaveLog(state, Format::Text);
}
void SaveRtf(benchmark::State& state) {
    SaveLog(state, Format::RichText);
}
void SaveHtml(benchmark::State& state) {
    SaveLog(state, Format::Html);
}

// The argument reaches the benchmark as state.range(0) and becomes part of the result's name; main
// looks it up as log_growth/1000, so a changed name or size must be changed there too.
void RegisterGrowth(long lines) {
    benchmark::RegisterBenchmark("log_growth", LogGrowth)
        ->Arg(lines)
        ->UseManualTime()
        ->Iterations(kGrowthSamples)
        ->Repetitions(kGrowthRepetitions)
        ->Unit(benchmark::kMicrosecond);
}

void RegisterSaves(long lines) {
    for (auto [name, function] : {std::pair{"save_txt", &SaveText}, std::pair{"save_rtf", &SaveRtf},
                                  std::pair{"save_html", &SaveHtml}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(lines)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kSaveRepetitions)
            ->Unit(benchmark::kMillisecond);
    }
}

std::string Lines(double lines) {
    return bench::Fixed(lines, 0);
}

} // namespace

int main(int argc, char** argv) {
    bench::BenchMain main(argc, argv);
    bench::App();
    window = std::make_unique<bench::BenchWindow>();
    const auto registerWidgetAlone = [](long lines) {
        benchmark::RegisterBenchmark("log_widget_alone", WidgetAlone)
            ->Arg(lines)
            ->UseManualTime()
            ->Iterations(kGrowthSamples)
            ->Repetitions(kGrowthRepetitions)
            ->Unit(benchmark::kMicrosecond);
    };
    // The order matters because the one log can only grow. With 100,000 registered first, GrowTo
    // would do nothing for the smaller sizes and they would measure the large log.
    RegisterGrowth(1000);
    registerWidgetAlone(1000);
    RegisterGrowth(10000);
    // Placed after the growth run of the same size to reuse its log, so these saves write 10,180
    // lines; the lines counter carries that true number into the table.
    RegisterSaves(10000);
    RegisterGrowth(100000);
    registerWidgetAlone(100000);
    RegisterSaves(100000);
    main.Run();

    const bench::Collector& results = main.collector;
    bench::Section growth("Log growth");
    growth.Paragraph(
        "One received chat line of 40 characters rendered by `ShowIncoming` on the GUI thread "
        "of a real window (offscreen), when the log already holds the given number of such "
        "lines; \"whole\" adds what the call leaves to the event loop (layout, scrolling, "
        "painting), \"call\" is `ShowIncoming` alone. " +
        std::to_string(kGrowthRepetitions) + " repetitions of " + std::to_string(kGrowthSamples) +
        " lines each (so the log grows by up to " +
        std::to_string(kGrowthRepetitions * kGrowthSamples) + " lines during a size); medians.");
    const double base = results.Seconds("log_growth/1000");
    const double baseCall = results.Counter("log_growth/1000", "call_us");
    std::vector<std::vector<std::string>> rows;
    // Each string is both the table cell and the end of the result name, so the list must match
    // the registered sizes.
    for (const char* size : {"1000", "10000", "100000"}) {
        const std::string name = std::string("log_growth/") + size;
        const double whole = results.Seconds(name);
        const double call = results.Counter(name, "call_us");
        rows.push_back({size, bench::Duration(whole), base > 0 ? bench::Ratio(whole / base) : "—",
                        bench::Duration(call * 1e-6),
                        baseCall > 0 ? bench::Ratio(call / baseCall) : "—"});
    }
    growth.Table({"lines in the log", "whole", "ratio", "call", "ratio"}, rows);
    const double alone = results.Seconds("log_widget_alone/1000");
    const double aloneLarge = results.Seconds("log_widget_alone/100000");
    const double large = results.Seconds("log_growth/100000");
    growth.Paragraph(
        "The log widget alone (a `QTextEdit` set up like the log, the same two insertions per line "
        "and the same event processing, nothing of the program) takes " +
        bench::Duration(alone) + " per line at 1,000 lines, " +
        bench::Fixed(base > 0 ? 100 * alone / base : 0, 0) + "% of the window's figure, and " +
        bench::Duration(aloneLarge) + " at 100,000 lines, " +
        bench::Fixed(large > 0 ? 100 * aloneLarge / large : 0, 0) + "% of the window's figure (" +
        (alone > 0 ? bench::Ratio(aloneLarge / alone) : std::string("—")) +
        " its own 1,000-line figure): the widget's layout and painting are most of the cost of "
        "showing a message, and of its growth with the log.");
    // Stays 0 when there is no base figure. The verdicts therefore ask for more than 0 as well as
    // the limit; otherwise a run without results would meet the target.
    const double growthRatio = base > 0 ? results.Seconds("log_growth/100000") / base : 0;
    growth.Paragraph("Target: 100,000 lines ≤ 2× 1,000 lines — " + bench::Ratio(growthRatio) +
                     ", " + bench::Verdict(growthRatio > 0 && growthRatio <= 2) +
                     ". Filling the log took " + bench::Duration(fillSeconds) + " for " +
                     Lines(static_cast<double>(filledLines)) + " lines (" +
                     bench::Duration(filledLines > 0 ? fillSeconds / filledLines : 0) +
                     " per line, events included).");
    growth.Write(main.reportPath);
    main.Summarize("log growth",
                   "100,000 lines: " + bench::Ratio(growthRatio) + " the 1,000-line figure", "≤ 2×",
                   growthRatio > 0 && growthRatio <= 2);

    bench::Section saving("Saving the log");
    saving.Paragraph(
        "The save command (`N2Click`) on the same window, timed from the command until its "
        "confirmation box is up (the file is then written and closed; the box is answered at "
        "once and not timed). Lines as in the log growth figure, with bold names. An HTML save "
        "never replaces a file, so each one writes a new file (they are removed afterwards). "
        "\"The file "
        "step alone\" is `WriteSavedLog` with the same bytes (temporary file, write, sync, "
        "rename): the disk's part, which varies most from run to run. " +
        std::to_string(kSaveRepetitions) + " repetitions; medians.");
    std::vector<std::vector<std::string>> saveRows;
    for (auto [label, name] : {std::pair{"TXT", "save_txt"}, std::pair{"RTF", "save_rtf"},
                               std::pair{"HTML", "save_html"}}) {
        const std::string small = std::string(name) + "/10000";
        const std::string large = std::string(name) + "/100000";
        // A save whose cost follows the number of lines would give about 100,180 / 10,180 = 9.8,
        // so the limit of 12 leaves some room above linear growth.
        const double ratio =
            results.Seconds(small) > 0 ? results.Seconds(large) / results.Seconds(small) : 0;
        const auto cell = [&](const std::string& name) {
            return bench::Duration(results.Seconds(name)) + " (" +
                   Lines(results.Counter(name, "lines")) + " lines, " +
                   bench::Bytes(results.Counter(name, "file_bytes")) + "; the file step alone " +
                   bench::Duration(results.Counter(name, "write_ms") * 1e-3) + ")";
        };
        saveRows.push_back({label, cell(small), cell(large), bench::Ratio(ratio),
                            bench::Verdict(ratio > 0 && ratio <= 12)});
        main.Summarize(std::string("saving as ") + label,
                       "100,000 lines: " + bench::Ratio(ratio) + " the 10,000-line figure", "≤ 12×",
                       ratio > 0 && ratio <= 12);
    }
    saving.Table({"format", "10,000 lines", "100,000 lines", "ratio", "target ≤ 12×"}, saveRows);
    const double rtfLarge = results.Seconds("save_rtf/100000");
    // Compares the two formats at the same log size, so it shows the extra cost of HTML itself and
    // not of growth.
    const double htmlToRtf = rtfLarge > 0 ? results.Seconds("save_html/100000") / rtfLarge : 0;
    saving.Paragraph("Target: saving 100,000 lines as HTML ≤ 2× saving them as RTF — " +
                     bench::Ratio(htmlToRtf) + ", " +
                     bench::Verdict(htmlToRtf > 0 && htmlToRtf <= 2) + ".");
    main.Summarize("saving as HTML against RTF",
                   "100,000 lines: " + bench::Ratio(htmlToRtf) + " the RTF figure", "≤ 2×",
                   htmlToRtf > 0 && htmlToRtf <= 2);
    saving.Errors(results);
    saving.Write(main.reportPath);
    // Widgets go before Qt's own statics do at exit.
    edit.reset();
    window.reset();
    return 0;
}

// The journal writer: records reach the disk on their own, a clean close removes the file, and
// a disk that refuses the writes is reported once while the program goes on.

#include "journal/LogJournal.h"

#include "journal/JournalRecovery.h"
#include "tests/support/PrivateMount.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace sonorite {
namespace {

using namespace std::chrono_literals;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Bounds waits that must end; generous, since the machine may be busy with other work.
constexpr auto kBound = 5s;

std::vector<JournalRecord> Records(int count, int64_t firstTime = 1704208050) {
    std::vector<JournalRecord> records;
    for (int i = 0; i < count; ++i) {
        records.push_back({firstTime + i, i % 2 ? "1" : "\x91\xBE\x98\x59",
                           "message " + std::to_string(i) + " \x82\xA0"});
    }
    return records;
}

void AppendAll(LogJournal& journal, const std::vector<JournalRecord>& records) {
    for (const JournalRecord& record : records) {
        journal.Append(record.sender, record.text, record.shownAt);
    }
}

// Counts failure reports and lets a test wait for the first one.
class FailureProbe {
public:
    LogJournal::FailureCallback Callback() {
        return [this] {
            if (count_.fetch_add(1) == 0) {
                first_.set_value();
            }
        };
    }
    bool WaitFirst() { return future_.wait_for(kBound) == std::future_status::ready; }
    int Count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
    std::promise<void> first_;
    std::future<void> future_ = first_.get_future();
};

// How soon is the benchmark's to measure; here the thread syncs without being asked again.
TEST(LogJournal, RecordsReachTheDiskOnTheirOwnForAnotherReader) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), {}, nullptr);
    const std::vector<JournalRecord> records = Records(3);
    AppendAll(journal, records);
    ASSERT_TRUE(journal.WaitDurable(kBound));

    const LeftoverJournal read = ReadJournal(JournalPath(dir.path()));
    EXPECT_EQ(read.status, JournalReadStatus::Journal);
    EXPECT_EQ(read.records, records);
    EXPECT_FALSE(read.tailDropped);
}

// A killed process loses what it had not handed to the kernel: once the file exists, a record
// is in it when Append returns, long before the next sync.
TEST(LogJournal, RecordsAreInTheFileWhenAppendReturns) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), {}, nullptr,
                       {.syncInterval = std::chrono::hours(1)});
    ASSERT_TRUE(journal.WaitDurable(kBound)); // the file with its header
    const std::vector<JournalRecord> records = Records(3);
    for (size_t i = 0; i < records.size(); ++i) {
        journal.Append(records[i].sender, records[i].text, records[i].shownAt);
        const LeftoverJournal read = ReadJournal(JournalPath(dir.path()));
        EXPECT_EQ(read.records,
                  std::vector<JournalRecord>(records.begin(), records.begin() + i + 1));
    }
    EXPECT_FALSE(journal.WaitDurable(0ms)); // written, not yet synced
    journal.Close();
}

TEST(LogJournal, LaterRecordsFollowEarlierOnes) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), {}, nullptr);
    const std::vector<JournalRecord> records = Records(40);
    for (size_t i = 0; i < records.size(); ++i) {
        journal.Append(records[i].sender, records[i].text, records[i].shownAt);
        if (i % 10 == 9) {
            ASSERT_TRUE(journal.WaitDurable(kBound));
        }
    }
    ASSERT_TRUE(journal.WaitDurable(kBound));
    EXPECT_EQ(ReadJournal(JournalPath(dir.path())).records, records);
}

TEST(LogJournal, CloseRemovesTheFile) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), {}, nullptr);
    AppendAll(journal, Records(2));
    ASSERT_TRUE(journal.WaitDurable(kBound));
    journal.Close();
    EXPECT_TRUE(dir.Names().empty());
    journal.Append("late", "ignored", 0);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(LogJournal, CloseRightAfterStartLeavesNothing) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), Records(2), nullptr);
    AppendAll(journal, Records(2));
    journal.Close();
    EXPECT_TRUE(dir.Names().empty());
}

TEST(LogJournal, KeepingCloseAndDestructionLeaveEveryRecord) {
    for (const bool explicitClose : {true, false}) {
        SCOPED_TRACE(explicitClose ? "CloseKeeping" : "destructor");
        TempDir dir;
        const std::vector<JournalRecord> records = Records(100);
        {
            LogJournal journal(JournalPath(dir.path()), {}, nullptr);
            AppendAll(journal, records);
            if (explicitClose) {
                journal.CloseKeeping();
            }
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string(kJournalFileName)});
        EXPECT_EQ(ReadJournal(JournalPath(dir.path())).records, records);
    }
}

TEST(LogJournal, CarriedRecordsReplaceTheOldJournalAndComeFirst) {
    TempDir dir;
    const std::vector<JournalRecord> old = Records(3);
    {
        LogJournal previous(JournalPath(dir.path()), {}, nullptr);
        AppendAll(previous, old);
    }
    const LeftoverJournal leftover = ReadJournal(JournalPath(dir.path()));
    ASSERT_EQ(leftover.records, old);

    LogJournal journal(JournalPath(dir.path()), leftover.records, nullptr);
    const std::vector<JournalRecord> fresh = Records(2, 1800000000);
    AppendAll(journal, fresh);
    ASSERT_TRUE(journal.WaitDurable(kBound));
    std::vector<JournalRecord> expected = old;
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(ReadJournal(JournalPath(dir.path())).records, expected);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{std::string(kJournalFileName)});
}

TEST(LogJournal, ForeignFileOfThatNameIsNeverReplaced) {
    TempDir dir;
    WriteBytes(JournalPath(dir.path()), "[Color]\r\nBack=0\r\n");
    FailureProbe failures;
    LogJournal journal(JournalPath(dir.path()), {}, failures.Callback(), {.retryInterval = 10ms});
    AppendAll(journal, Records(2));
    ASSERT_TRUE(failures.WaitFirst());
    EXPECT_FALSE(journal.WaitDurable(50ms));
    journal.Close();
    EXPECT_EQ(failures.Count(), 1);
    EXPECT_EQ(ReadBytes(JournalPath(dir.path())), "[Color]\r\nBack=0\r\n");
    EXPECT_EQ(ReadJournal(JournalPath(dir.path())).status, JournalReadStatus::NotAJournal);
}

TEST(LogJournal, FailingWritesAreReportedOnceAndNothingIsLostWhenTheDiskRecovers) {
    TempDir dir;
    // Fails like a filling disk: the first few writes after the file exists get half their
    // bytes out, then fail.
    std::atomic<int> failuresLeft{0};
    std::atomic<bool> created{false};
    LogJournal::Options options;
    options.syncInterval = 1ms;
    options.retryInterval = 5ms;
    options.write = [&](int fd, std::string_view bytes) {
        if (created.exchange(true) && failuresLeft.load() > 0) {
            failuresLeft.fetch_sub(1);
            WriteAllToDescriptor(fd, bytes.substr(0, bytes.size() / 2));
            return false;
        }
        return WriteAllToDescriptor(fd, bytes);
    };
    FailureProbe failures;
    LogJournal journal(JournalPath(dir.path()), {}, failures.Callback(), options);
    const std::vector<JournalRecord> before = Records(5);
    AppendAll(journal, before);
    ASSERT_TRUE(journal.WaitDurable(kBound));

    failuresLeft = 4;
    const std::vector<JournalRecord> during = Records(5, 1800000000);
    AppendAll(journal, during);
    ASSERT_TRUE(failures.WaitFirst());
    ASSERT_TRUE(journal.WaitDurable(kBound));
    EXPECT_EQ(failuresLeft.load(), 0);
    EXPECT_EQ(failures.Count(), 1);

    std::vector<JournalRecord> expected = before;
    expected.insert(expected.end(), during.begin(), during.end());
    const LeftoverJournal read = ReadJournal(JournalPath(dir.path()));
    EXPECT_EQ(read.records, expected);
    EXPECT_FALSE(read.tailDropped);
}

TEST(LogJournal, AppendsFromSeveralThreadsAreAllKept) {
    TempDir dir;
    LogJournal journal(JournalPath(dir.path()), {}, nullptr, {.syncInterval = 1ms});
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&journal, t] {
            for (int i = 0; i < kEach; ++i) {
                journal.Append(std::to_string(t), std::to_string(i), i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(journal.WaitDurable(kBound));
    const std::vector<JournalRecord> records = ReadJournal(JournalPath(dir.path())).records;
    ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kEach));
    std::vector<int> next(kThreads, 0);
    for (const JournalRecord& record : records) {
        const int t = std::stoi(record.sender);
        EXPECT_EQ(record.text, std::to_string(next[static_cast<size_t>(t)]++));
    }
}

// A real file system: a full tmpfs, then a read-only one.

TEST(LogJournal, FullDiskIsReportedOnceAndAppendsGoOn) {
    TempDir dir;
    const test::ChildOutcome outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.tmpfsOptions = "size=64k"}, [](const std::filesystem::path&) {},
        [](const std::filesystem::path& mount) -> std::string {
            FailureProbe failures;
            LogJournal journal(JournalPath(mount), {}, failures.Callback(),
                               {.syncInterval = 1ms, .retryInterval = 5ms});
            const std::vector<JournalRecord> first = Records(10);
            AppendAll(journal, first);
            if (!journal.WaitDurable(kBound)) {
                return "the first records were not synced";
            }
            const std::string big(4000, 'x');
            for (int i = 0; i < 40; ++i) { // 160 kB into 64 kB
                journal.Append("1", big, i);
            }
            if (!failures.WaitFirst()) {
                return "a full disk was not reported";
            }
            for (int i = 0; i < 40; ++i) {
                journal.Append("1", big, i);
            }
            if (journal.WaitDurable(100ms)) {
                return "a full disk claimed to have kept everything";
            }
            journal.CloseKeeping();
            if (failures.Count() != 1) {
                return "reported " + std::to_string(failures.Count()) + " times";
            }
            const LeftoverJournal read = ReadJournal(JournalPath(mount));
            if (read.tailDropped) {
                return "a failed write left a torn record behind";
            }
            if (read.records.size() < first.size() ||
                !std::equal(first.begin(), first.end(), read.records.begin())) {
                return "records synced before the disk filled were lost";
            }
            return "";
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

TEST(LogJournal, ReadOnlyFolderIsReportedOnce) {
    TempDir dir;
    const test::ChildOutcome outcome = test::RunWithPrivateTmpfs(
        dir.path(), {.readOnly = true}, [](const std::filesystem::path&) {},
        [](const std::filesystem::path& mount) -> std::string {
            FailureProbe failures;
            LogJournal journal(JournalPath(mount), {}, failures.Callback(), {.retryInterval = 5ms});
            AppendAll(journal, Records(3));
            if (!failures.WaitFirst()) {
                return "a read-only folder was not reported";
            }
            AppendAll(journal, Records(3));
            journal.Close();
            return failures.Count() == 1 ? "" : "reported more than once";
        });
    if (!outcome.available) {
        GTEST_SKIP() << "no private read-only tmpfs here: " << outcome.message;
    }
    EXPECT_EQ(outcome.message, "");
}

} // namespace
} // namespace sonorite

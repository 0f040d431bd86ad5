#pragma once

// The bytes of the log journal. A header, then one record per message shown in the log:
//   u32 payload length, u32 CRC-32 of the length field and the payload, payload:
//   i64 time shown (seconds since 1970, UTC), u32 sender length, sender bytes, text bytes.
// Integers are little-endian. Records are only ever appended, so after an unclean end at most
// the last record can be incomplete; whatever follows the first record that fails its checks
// is dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonorite {

struct JournalRecord {
    int64_t shownAt = 0; // seconds since 1970, UTC
    std::string sender;  // the sender field as received, code page 932
    std::string text;    // the text field as received, code page 932

    bool operator==(const JournalRecord&) const = default;
};

inline constexpr size_t kJournalHeaderBytes = 16;
inline constexpr size_t kJournalRecordFrameBytes = 8;   // length and checksum
inline constexpr size_t kJournalPayloadFixedBytes = 12; // time and sender length
// Far above two wire fields of at most 9999 bytes each; a length beyond it is damage, so a
// garbage length never makes the reader reserve or wait for more.
inline constexpr size_t kJournalPayloadLimit = 1 << 20;

std::string JournalHeader();

// Appends the record's bytes; false (nothing appended) when its fields exceed the limit.
bool AppendJournalRecord(std::string& out, int64_t shownAt, std::string_view sender,
                         std::string_view text);

struct ParsedJournal {
    bool isJournal = false; // the header is ours
    std::vector<JournalRecord> records;
    size_t intactBytes = 0;   // header and records kept
    bool tailDropped = false; // bytes after them were incomplete or damaged
};

ParsedJournal ParseJournal(std::string_view bytes);

} // namespace sonorite

/*
 * Turns log records into checksummed bytes and back. JournalHeader makes the fixed start of a
 * journal, AppendJournalRecord adds one framed record to a buffer, and ParseJournal reads records
 * until one fails a check. Writer and reader rely on the same field offsets and must change
 * together. The header is compared as a whole, so journals with another kVersion are not
 * recognised.
 */
#include "journal/JournalFormat.h"

#include "util/Crc32.h"

namespace sonorite {
namespace {

constexpr std::string_view kMagic = "SNRLOGJ\x1A";
constexpr uint32_t kVersion = 1;

void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void PutU64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// Goes from the highest byte down: 2C 01 00 00 gives 0x12C, which is 300. The caller must make
// sure that `width` bytes exist from `at` on.
uint64_t GetLittleEndian(std::string_view bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

} // namespace

std::string JournalHeader() {
    std::string header(kMagic);
    PutU32(header, kVersion);
    // The checksum is computed before PutU32 appends it, so it covers the 12 bytes of magic and
    // version.
    PutU32(header, Crc32(header));
    return header;
}

bool AppendJournalRecord(std::string& out, int64_t shownAt, std::string_view sender,
                         std::string_view text) {
    // Each size is checked alone first so that the sum cannot wrap. Sender and text together may
    // take 1048576 - 12 = 1048564 bytes.
    if (sender.size() > kJournalPayloadLimit || text.size() > kJournalPayloadLimit ||
        kJournalPayloadFixedBytes + sender.size() + text.size() > kJournalPayloadLimit) {
        return false;
    }
    const size_t start = out.size();
    const auto payloadLength =
        static_cast<uint32_t>(kJournalPayloadFixedBytes + sender.size() + text.size());
    PutU32(out, payloadLength);
    PutU32(out, 0); // checksum, filled in below
    PutU64(out, static_cast<uint64_t>(shownAt));
    PutU32(out, static_cast<uint32_t>(sender.size()));
    out.append(sender);
    out.append(text);
    const std::string_view record(out.data() + start, out.size() - start);
    // The checksum skips its own place: it runs over bytes 0 to 3, then goes on from byte 8.
    uint32_t crc = Crc32(record.substr(0, 4));
    crc = Crc32(record.substr(kJournalRecordFrameBytes), crc);
    for (int i = 0; i < 4; ++i) {
        out[start + 4 + static_cast<size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    return true;
}

ParsedJournal ParseJournal(std::string_view bytes) {
    ParsedJournal parsed;
    const std::string header = JournalHeader();
    if (bytes.size() < header.size() || bytes.substr(0, header.size()) != header) {
        return parsed;
    }
    parsed.isJournal = true;
    size_t at = header.size();
    while (bytes.size() - at >= kJournalRecordFrameBytes) {
        const auto payloadLength = static_cast<size_t>(GetLittleEndian(bytes, at, 4));
        const auto storedCrc = static_cast<uint32_t>(GetLittleEndian(bytes, at + 4, 4));
        // The loop condition guarantees the frame's 8 bytes, so the subtraction cannot wrap.
        if (payloadLength < kJournalPayloadFixedBytes || payloadLength > kJournalPayloadLimit ||
            payloadLength > bytes.size() - at - kJournalRecordFrameBytes) {
            break;
        }
        const std::string_view payload = bytes.substr(at + kJournalRecordFrameBytes, payloadLength);
        if (Crc32(payload, Crc32(bytes.substr(at, 4))) != storedCrc) {
            break;
        }
        const auto senderLength = static_cast<size_t>(GetLittleEndian(payload, 8, 4));
        // Keeps both substr calls below within the payload.
        if (senderLength > payloadLength - kJournalPayloadFixedBytes) {
            break;
        }
        JournalRecord record;
        record.shownAt = static_cast<int64_t>(GetLittleEndian(payload, 0, 8));
        record.sender = payload.substr(kJournalPayloadFixedBytes, senderLength);
        record.text = payload.substr(kJournalPayloadFixedBytes + senderLength);
        parsed.records.push_back(std::move(record));
        // A 3-byte sender and a 5-byte text make a payload of 20, so a record at 16 is followed by
        // one at 44.
        at += kJournalRecordFrameBytes + payloadLength;
    }
    parsed.intactBytes = at;
    parsed.tailDropped = at < bytes.size();
    return parsed;
}

} // namespace sonorite

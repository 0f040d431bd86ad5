// A journal left on disk is outside input: any bytes must read without harm. The records kept
// are exactly what writing them again gives, byte for byte, up to where reading stopped.
#include "journal/JournalFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = sonorite::JournalHeader();
    // Most inputs get the header for free so the fuzzer spends its time on records; an input
    // starting with 0 is taken as a whole file.
    if (size > 0 && data[0] == 0) {
        bytes.clear();
    }
    bytes.append(reinterpret_cast<const char*>(data), size);

    const sonorite::ParsedJournal parsed = sonorite::ParseJournal(bytes);
    if (!parsed.isJournal) {
        if (!parsed.records.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    if (parsed.intactBytes > bytes.size() ||
        parsed.tailDropped != (parsed.intactBytes < bytes.size())) {
        __builtin_trap();
    }
    std::string rewritten = sonorite::JournalHeader();
    for (const sonorite::JournalRecord& record : parsed.records) {
        if (!sonorite::AppendJournalRecord(rewritten, record.shownAt, record.sender, record.text)) {
            __builtin_trap();
        }
    }
    if (std::string_view(bytes).substr(0, parsed.intactBytes) != rewritten) {
        __builtin_trap();
    }
    return 0;
}

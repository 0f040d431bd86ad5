/*
 * Keeps the list of router openings in memory and mirrors it to a text file, one line per opening.
 * The constructor reads the file into two lists: leftBehind_, which stays as it was read, and
 * current_, which Add and Remove change under lock_. A call that really changes current_ has Save
 * write the whole list again, so the file follows the list while the program runs.
 */
#include "router/RouterRecord.h"

#include "util/FileReplace.h"

#include <algorithm>
#include <sstream>

namespace sonorite {
namespace {

// Router answers end up here (pinhole names, addresses): only plain printable words are kept,
// so a line can always be read back.
bool IsWord(const std::string& text) {
    // Bytes of 0x80 and up fail whether char is signed (negative, so not above 0x20) or unsigned
    // (not below 0x7f). Spaces and line breaks fail too, as they separate words and lines.
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

std::string FormatRouterOpenings(const std::vector<RouterOpening>& openings) {
    std::string text;
    for (const RouterOpening& opening : openings) {
        if (opening.kind == RouterOpening::Kind::Mapping && IsWord(opening.method) &&
            IsWord(opening.address) && opening.port != 0) {
            text += "mapping " + opening.method + " " + std::to_string(opening.port) + " " +
                    opening.address + "\n";
        } else if (opening.kind == RouterOpening::Kind::Pinhole && IsWord(opening.pinholeId) &&
                   IsWord(opening.address)) {
            text += "pinhole " + opening.pinholeId + " " + opening.address + "\n";
        }
    }
    return text;
}

std::vector<RouterOpening> ParseRouterOpenings(const std::string& text) {
    std::vector<RouterOpening> openings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        RouterOpening opening;
        std::string extra;
        if (kind == "mapping") {
            long port = 0;
            opening.kind = RouterOpening::Kind::Mapping;
            // Exactly three words must follow the kind. In "mapping UPnP 6711.5 A" the port reads
            // as 6711, ".5" becomes the address and A is one word too many, so the line is
            // skipped. Reading into a long lets 65536 be refused rather than wrapped to 0.
            if (words >> opening.method >> port >> opening.address && !(words >> extra) &&
                port > 0 && port <= 65535 &&
                (opening.method == "UPnP" || opening.method == "NAT-PMP")) {
                opening.port = static_cast<std::uint16_t>(port);
                openings.push_back(opening);
            }
        } else if (kind == "pinhole") {
            opening.kind = RouterOpening::Kind::Pinhole;
            if (words >> opening.pinholeId >> opening.address && !(words >> extra)) {
                openings.push_back(opening);
            }
        }
    }
    return openings;
}

RouterRecord::RouterRecord(std::filesystem::path file) : file_(std::move(file)) {
    if (!file_.empty()) {
        if (const std::optional<std::string> text = ReadWholeFile(file_)) {
            leftBehind_ = ParseRouterOpenings(*text);
            current_ = leftBehind_; // gone from the file only once removed from the router
        }
    }
}

std::vector<RouterOpening> RouterRecord::LeftBehind() const {
    std::lock_guard<std::mutex> lock(lock_);
    return leftBehind_;
}

std::vector<RouterOpening> RouterRecord::Current() const {
    std::lock_guard<std::mutex> lock(lock_);
    return current_;
}

void RouterRecord::Add(const RouterOpening& opening) {
    std::lock_guard<std::mutex> lock(lock_);
    // The comparison covers every field, so adding a known opening again changes nothing and
    // writes nothing.
    if (std::find(current_.begin(), current_.end(), opening) == current_.end()) {
        current_.push_back(opening);
        Save();
    }
}

void RouterRecord::Remove(const RouterOpening& opening) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto kept = std::remove(current_.begin(), current_.end(), opening);
    if (kept != current_.end()) {
        current_.erase(kept, current_.end());
        Save();
    }
}

void RouterRecord::Save() {
    if (file_.empty()) {
        return;
    }
    // An empty list leaves no file, so the next start finds nothing left behind. The error_code
    // overload keeps a failed delete from throwing.
    if (current_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        return;
    }
    // A record that cannot be written only loses the clean-up after a crash; the lease (or the
    // player) still ends the opening.
    WriteFileReplacing(file_, FormatRouterOpenings(current_));
}

} // namespace sonorite

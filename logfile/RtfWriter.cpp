#include "logfile/RtfWriter.h"

#include "text/Cp932Bytes.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace sonorite {
namespace {

// "ＭＳ Ｐゴシック" in code page 932.
constexpr std::string_view kFontName = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// RTF parameters are 16-bit; sizes are kept in that range (1 to 16383 points).
constexpr int kMaxHalfPoints = 32766;

bool IsRgb(TColor color) {
    return color >= 0 && color <= 0xFFFFFF;
}

// Counts what would be appended; the same escaping code measures the document and writes it.
struct LengthCounter {
    size_t size = 0;
    void push_back(char) { ++size; }
    LengthCounter& operator+=(std::string_view text) {
        size += text.size();
        return *this;
    }
};

template <class Out> void AppendHexByte(Out& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\'";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

template <class Out> void AppendEscaped(Out& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsCp932LeadByte(byte) && i + 1 < text.size() &&
            IsCp932TrailByte(static_cast<unsigned char>(text[i + 1]))) {
            // The second byte may be '\' (ソ is 83 5C); as a literal it would start a control word.
            AppendHexByte(out, byte);
            AppendHexByte(out, static_cast<unsigned char>(text[++i]));
        } else if (byte == '\n') {
            out += "\\par\r\n";
        } else if (byte == '\\' || byte == '{' || byte == '}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(byte));
        } else if (byte < 0x20 || byte >= 0x7F) {
            AppendHexByte(out, byte);
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
}

int HalfPoints(int pointSize) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{pointSize} * 2, 2, kMaxHalfPoints));
}

} // namespace

std::string WriteRtf(const std::vector<RtfRun>& runs) {
    std::vector<TColor> colors;
    for (const RtfRun& run : runs) {
        if (!run.text.empty() && IsRgb(run.color) &&
            std::find(colors.begin(), colors.end(), run.color) == colors.end()) {
            colors.push_back(run.color);
        }
    }

    // A long log makes a document of tens of megabytes: allocated once, it is not copied again
    // and again (with fresh pages faulted in each time) as it grows. Each run adds at most a few
    // control words.
    LengthCounter length;
    for (const RtfRun& run : runs) {
        AppendEscaped(length, run.text);
    }
    std::string out;
    out.reserve(length.size + runs.size() * 24 + colors.size() * 40 + 256);
    out += "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 ";
    AppendEscaped(out, kFontName);
    out += ";}}\r\n{\\colortbl ;";
    for (TColor color : colors) {
        out += "\\red" + std::to_string(color & 0xFF) + "\\green" +
               std::to_string((color >> 8) & 0xFF) + "\\blue" +
               std::to_string((color >> 16) & 0xFF) + ";";
    }
    out += "}\r\n\\pard\\plain\\f0";

    // Only changed attributes are written; nothing is known before the first run.
    std::optional<int> currentColor;
    std::optional<int> currentSize;
    std::optional<bool> currentBold;
    for (const RtfRun& run : runs) {
        if (run.text.empty()) {
            continue;
        }
        const int colorIndex =
            IsRgb(run.color) ? static_cast<int>(std::find(colors.begin(), colors.end(), run.color) -
                                                colors.begin()) +
                                   1
                             : 0;
        const int size = HalfPoints(run.pointSize);
        bool changed = false;
        if (currentColor != colorIndex) {
            out += "\\cf" + std::to_string(colorIndex);
            currentColor = colorIndex;
            changed = true;
        }
        if (currentSize != size) {
            out += "\\fs" + std::to_string(size);
            currentSize = size;
            changed = true;
        }
        if (currentBold != run.bold) {
            out += run.bold ? "\\b" : "\\b0";
            currentBold = run.bold;
            changed = true;
        }
        if (changed) {
            out.push_back(' ');
        }
        AppendEscaped(out, run.text);
    }
    out += "}\r\n";
    return out;
}

} // namespace sonorite

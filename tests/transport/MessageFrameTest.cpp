/*
 * Checks the message frame as plain bytes, with no socket involved. A frame is a sender and a
 * text, each preceded by a byte count that is written in decimal, padded to four characters.
 * Tables of cases drive EncodeMessage, LengthFieldValue and ReadMessage. The reading tests pull
 * bytes through a closure over a local string and a position, so the position afterwards tells how
 * much of the wire was taken.
 */
#include "transport/MessageFrame.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using sonorite::EncodeMessage;
using sonorite::LengthFieldValue;
using sonorite::ReadMessage;

// あいう in code page 932: three characters, six bytes.
const std::string ThreeFullWidth = "\x82\xa0\x82\xa2\x82\xa4";

struct EncodeCase {
    const char* name;
    std::string from;
    std::string text;
    std::string wire;
};

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, CountsBytesInFourDigits) {
    EXPECT_EQ(EncodeMessage(GetParam().from, GetParam().text), GetParam().wire);
}

// Adjacent literals join before the plus sign, so "00010" "0006" followed by the six bytes is
// sender "0" and a text counted in bytes, not characters. Padding is a minimum width: 10000 bytes
// produce a five-digit count rather than a shortened one.
INSTANTIATE_TEST_SUITE_P(Messages, EncodeTable,
                         ::testing::Values(EncodeCase{"WorkedExample", "1", "abc",
                                                      "00011"
                                                      "0003abc"},
                                           EncodeCase{"EmptyFields", "", "", "00000000"},
                                           EncodeCase{"DoubleByteCountsTwo", "0", ThreeFullWidth,
                                                      "00010"
                                                      "0006" +
                                                          ThreeFullWidth},
                                           EncodeCase{"LongestField", "", std::string(9999, 'x'),
                                                      "0000"
                                                      "9999" +
                                                          std::string(9999, 'x')},
                                           EncodeCase{"TooLongForFourDigits", "",
                                                      std::string(10000, 'x'),
                                                      "0000"
                                                      "10000" +
                                                          std::string(10000, 'x')}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value of nullopt means the four characters are no integer, which is distinct from a field that
// reads as 0.
struct LengthCase {
    const char* field;
    std::optional<int> value;
};

class LengthFieldTable : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LengthFieldTable, ReadsLikeTheStandardConversion) {
    EXPECT_EQ(LengthFieldValue(GetParam().field), GetParam().value) << GetParam().field;
}

// Leading blanks and one sign are accepted, while a leading tab, an inner blank or a trailing
// blank is not. A "$", "0x" or "x" prefix switches to hexadecimal: "$00A" gives 10 and "0x1F"
// gives 31.
INSTANTIATE_TEST_SUITE_P(
    Fields, LengthFieldTable,
    ::testing::Values(LengthCase{"0007", 7}, LengthCase{"9999", 9999}, LengthCase{"0000", 0},
                      LengthCase{"  12", 12}, LengthCase{"+012", 12}, LengthCase{"-001", -1},
                      LengthCase{"$00A", 10}, LengthCase{"0x1F", 31}, LengthCase{"x0FF", 255},
                      LengthCase{"abcd", std::nullopt}, LengthCase{"12 3", std::nullopt},
                      LengthCase{"12  ", std::nullopt}, LengthCase{"    ", std::nullopt},
                      LengthCase{"-$01", std::nullopt}, LengthCase{"\t123", std::nullopt},
                      LengthCase{"\x82\x50\x82\x51", std::nullopt}));

// Hands out the bytes of a buffer the way Read does: exactly count, or a failure at the end.
sonorite::ByteReader ReaderOf(const std::string& bytes, std::size_t& position) {
    // Both captures are references, so the string and the position must outlive the reader.
    return [&bytes, &position](int count) {
        // A negative count would turn into a huge unsigned one and end in the exception below, so
        // the NegativeLengthIsEmpty case also shows that ReadMessage requests no negative count.
        const auto n = static_cast<std::size_t>(count);
        if (bytes.size() - position < n) {
            throw std::runtime_error("end of data");
        }
        std::string taken = bytes.substr(position, n);
        // Moves on only after a successful read; a failed one leaves the position where it was.
        position += n;
        return taken;
    };
}

struct ReadCase {
    const char* name;
    std::string wire;
    std::string from;
    std::string text;
    std::size_t consumed;
};

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, TakesFieldsByCountAndLeavesTheRest) {
    std::size_t position = 0;
    const sonorite::ReceivedMessage message = ReadMessage(ReaderOf(GetParam().wire, position));
    EXPECT_EQ(message.From, GetParam().from);
    EXPECT_EQ(message.Text, GetParam().text);
    EXPECT_EQ(position, GetParam().consumed);
}

// The consumed figure adds both counts and both fields: 4+1+4+3 is 12 for the worked example. With
// "-001" the sender is empty and takes no bytes, giving 4+0+4+3, or 11.
INSTANTIATE_TEST_SUITE_P(
    Messages, ReadTable,
    ::testing::Values(ReadCase{"WorkedExample", "000110003abc", "1", "abc", 12},
                      ReadCase{"EmptyFields", "00000000", "", "", 8},
                      ReadCase{"NegativeLengthIsEmpty", "-0010003abc", "", "abc", 11},
                      ReadCase{"TrailingBytesStay", "000110003abcEXTRA", "1", "abc", 12},
                      ReadCase{"LengthFieldIsAlwaysFourBytes", "000000011x", "", "1", 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadMessage, ALengthThatIsNoIntegerIsAConversionError) {
    // Each literal is copied into a named string because the reader keeps a reference to it. The
    // second wire has a good sender, "0001" and "x", and fails at "12 3".
    for (const std::string wire : {"abcd0003abc", "0001x12 3abc"}) {
        std::size_t position = 0;
        EXPECT_THROW(ReadMessage(ReaderOf(wire, position)), sonorite::EConvertError) << wire;
    }
}

TEST(ReadMessage, PassesOnTheReadersFailure) {
    std::size_t position = 0;
    // Five bytes are announced and two remain, so the reader itself throws in the middle of the
    // sender.
    const std::string wire = "0005ab";
    EXPECT_THROW(ReadMessage(ReaderOf(wire, position)), std::runtime_error);
}

} // namespace

#include "dice/Dice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>

using sonorite::DiceRoller;
using sonorite::FaceOf;

namespace {

// Chi-square statistics of faces, and of the pairs two successive rolls make. The bounds are the
// 0.1 % critical values (5 and 35 degrees of freedom); the seeds are fixed, so a sound generator
// passes every run.
constexpr double FaceBound = 20.52;
constexpr double PairBound = 66.62;
constexpr int Rolls = 60000;

double FaceChiSquare(const std::function<int()>& roll) {
    std::array<int, 6> counts{};
    for (int i = 0; i < Rolls; ++i) {
        const int face = roll();
        EXPECT_GE(face, 1);
        EXPECT_LE(face, 6);
        ++counts.at(static_cast<size_t>(face - 1));
    }
    const double expected = Rolls / 6.0;
    double chi = 0;
    for (const int count : counts) {
        chi += (count - expected) * (count - expected) / expected;
    }
    return chi;
}

double PairChiSquare(const std::function<int()>& roll) {
    std::array<int, 36> counts{};
    for (int i = 0; i < Rolls; ++i) {
        const int first = roll();
        const int second = roll();
        ++counts.at(static_cast<size_t>((first - 1) * 6 + (second - 1)));
    }
    const double expected = Rolls / 36.0;
    double chi = 0;
    for (const int count : counts) {
        chi += (count - expected) * (count - expected) / expected;
    }
    return chi;
}

TEST(DiceFace, IsTheDrawModuloSixPlusOne) {
    const std::array<std::pair<std::uint32_t, int>, 6> cases{
        {{0, 1}, {5, 6}, {6, 1}, {11, 6}, {1000001, 6}, {2147483647u, 2}}};
    for (const auto& [draw, face] : cases) {
        EXPECT_EQ(FaceOf(draw), face) << draw;
    }
}

TEST(DiceRoller, DrawsThirtyOneUniformBits) {
    DiceRoller dice(20240101);
    std::uint32_t seenSet = 0;
    std::uint32_t seenClear = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t r = dice.Draw();
        ASSERT_LT(r, 1u << 31);
        seenSet |= r;
        seenClear |= ~r;
    }
    // A 15-bit generator would never set the high bits.
    EXPECT_EQ(seenSet, 0x7FFFFFFFu);
    EXPECT_EQ(seenClear & 0x7FFFFFFFu, 0x7FFFFFFFu);
}

TEST(DiceRoller, FacesAndSuccessivePairsAreUniform) {
    for (const std::uint32_t seed : {1u, 6711u, 1700000000u}) {
        DiceRoller dice(seed);
        EXPECT_LT(FaceChiSquare([&] { return dice.RollDie(); }), FaceBound) << seed;
        EXPECT_LT(PairChiSquare([&] { return dice.RollDie(); }), PairBound) << seed;
    }
}

// The bounds above must reject generators that are broken in the ways dice code goes wrong.
TEST(DiceRoller, UniformityBoundsRejectBrokenGenerators) {
    DiceRoller source(6711);
    // Only even faces.
    EXPECT_GT(FaceChiSquare([&] { return 2 * (static_cast<int>(source.Draw() % 3) + 1); }),
              FaceBound);
    // (r mod 6) + 1 of a source with only 8 values: faces 1 and 2 come twice as often.
    EXPECT_GT(FaceChiSquare([&] { return FaceOf(source.Draw() % 8); }), FaceBound);
    // A power-of-two linear congruential generator used raw: its lowest bit alternates, so the
    // faces look uniform alone but the two dice of a roll always differ in parity.
    std::uint32_t state = 12345;
    const auto lcg = [&] {
        state = state * 1103515245u + 12345u;
        return FaceOf(state & 0x7FFFFFFFu);
    };
    EXPECT_LT(FaceChiSquare(lcg), FaceBound);
    EXPECT_GT(PairChiSquare(lcg), PairBound);
}

TEST(DiceRoller, TwoDiceAreTwoSuccessiveDraws) {
    DiceRoller dice(99);
    DiceRoller replay(99);
    for (int i = 0; i < 100; ++i) {
        const sonorite::TwoDice roll = sonorite::RollTwoDice(dice);
        EXPECT_EQ(roll.first, FaceOf(replay.Draw()));
        EXPECT_EQ(roll.second, FaceOf(replay.Draw()));
    }
}

TEST(DiceRoller, ReseedingRepeatsTheSequence) {
    DiceRoller dice(1);
    dice.Seed(424242);
    DiceRoller same(424242);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(dice.Draw(), same.Draw());
    }
}

TEST(DiceRoller, ClockSeedIsTheTimeInWholeSeconds) {
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t seed = sonorite::ClockSeed();
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
}

} // namespace

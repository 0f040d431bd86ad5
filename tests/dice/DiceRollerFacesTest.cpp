#include "dice/DiceRollerFaces.h"

#include <gtest/gtest.h>

#include <vector>

using sonorite::DiceRoller;
using sonorite::UniformFace;

namespace {

struct FaceCase {
    int sides;
    // The 0.1 % critical value of chi-square with sides - 1 degrees of freedom.
    double bound;
};

// With a fixed seed the check is repeatable: a sound draw passes every run, a biased one (a
// modulo over a range that is not a multiple of the sides, an off-by-one) fails.
TEST(UniformFace, FacesAreUniformForEverySideCount) {
    const std::vector<FaceCase> cases = {{6, 20.52}, {10, 27.88}, {100, 148.23}, {7, 22.46}};
    for (const FaceCase& c : cases) {
        SCOPED_TRACE("sides " + std::to_string(c.sides));
        DiceRoller roller(20240611u);
        const int rolls = 2000 * c.sides;
        std::vector<int> counts(static_cast<std::size_t>(c.sides), 0);
        for (int i = 0; i < rolls; ++i) {
            const int face = UniformFace(roller, c.sides);
            ASSERT_GE(face, 1);
            ASSERT_LE(face, c.sides);
            ++counts[static_cast<std::size_t>(face - 1)];
        }
        const double expected = static_cast<double>(rolls) / c.sides;
        double chi = 0;
        for (const int count : counts) {
            chi += (count - expected) * (count - expected) / expected;
        }
        EXPECT_LT(chi, c.bound);
    }
}

// A side count just above 2^30 leaves nearly half of the 31-bit draws in the incomplete block:
// a modulo would put almost all faces in the lower half; rejection keeps the halves even.
TEST(UniformFace, LargeSideCountsAreNotSkewedTowardsLowFaces) {
    DiceRoller roller(7u);
    const int sides = (1 << 30) + 1;
    int lower = 0;
    const int rolls = 20000;
    for (int i = 0; i < rolls; ++i) {
        lower += UniformFace(roller, sides) <= sides / 2 ? 1 : 0;
    }
    EXPECT_NEAR(lower, rolls / 2, 600);
}

TEST(UniformFace, OneSidedDieShowsOne) {
    DiceRoller roller(1u);
    EXPECT_EQ(UniformFace(roller, 1), 1);
}

TEST(DiceRollerFaces, EngineRollsWithTheWindowGenerator) {
    DiceRoller first(99u);
    DiceRoller second(99u);
    sonorite::DiceRollerFaces faces(first);
    EXPECT_EQ(faces.Roll(20), UniformFace(second, 20));
    EXPECT_EQ(faces.Roll(6), UniformFace(second, 6));
}

} // namespace

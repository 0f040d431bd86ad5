#pragma once

namespace sonorite {

// Where the dice engine takes its faces from: the window's generator, or recorded faces in tests.
class DiceFaces {
public:
    virtual ~DiceFaces() = default;
    // A face of a die with `sides` faces, uniform on 1..sides.
    virtual int Roll(int sides) = 0;
};

} // namespace sonorite

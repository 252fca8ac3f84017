#pragma once
// The project's active colour space.

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// The player settings' colour space; -1 while no player settings exist.
int GetActiveColorSpace();

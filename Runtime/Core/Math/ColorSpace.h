#pragma once
// The project's active colour space.

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

// The player settings' colour space; -1 while no player settings exist (or nothing answers).
int GetActiveColorSpace();
// The player settings live above Core: they install the query that answers GetActiveColorSpace
// (from a static initialiser, before anything asks).
using ActiveColorSpaceQuery = int (*)();
void SetActiveColorSpaceQuery(ActiveColorSpaceQuery query);

// One sRGB-encoded channel to linear: the sRGB curve up to 1, 1 at 1, and above 1 a plain 2.2
// power (values past the curve's range, as HDR colours carry them).
float GammaToLinearSpace(float value);

// The inverse of GammaToLinearSpace in single precision: the sRGB curve below 1, 1 at 1, and
// above 1 a plain 1/2.2 power.
float LinearToGammaSpace(float value);

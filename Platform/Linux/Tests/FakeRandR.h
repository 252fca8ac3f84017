#pragma once
// A RandR for the display tests, described by its CRTCs and outputs (a virtual X server drives a
// single output), with a count of the records it handed out that were not freed yet.
#include <string>
#include <vector>

#include "Platform/Linux/DisplayManagerCalls.h"

// A RandR screen described by its CRTCs; each CRTC lists outputs by index into the output table.
struct FakeOutput
{
    std::string name;
    bool connected;
    bool hasCrtc;
};
struct FakeCrtc
{
    unsigned width, height;
    std::vector<int> outputs;
};
struct FakeRandR
{
    bool hasPrimary = true;
    int major = 1, minor = 2;
    std::vector<FakeOutput> outputs;
    std::vector<FakeCrtc> crtcs;
    int live = 0; // records handed out and not yet freed, the connection included
    std::string socketFolder = "/nonexistent-socket-folder";
};

// The display manager's calls over the fake (one at a time); the default connection is a token
// that only the fake's own calls accept, named servers do not open.
DisplayManagerCalls FakeRandRCalls(FakeRandR& fake);

/*
 * Serves a display connection and its RandR records from the FakeRandR that FakeRandRCalls was
 * last given. Identifiers come from table positions, 100 plus the index for a CRTC and 200 plus
 * the index for an output, and are turned back by subtraction. Opening the display and handing out
 * a record raise live, and closing or freeing lowers it, so a balanced run ends at its starting
 * value.
 */
#include "Platform/Linux/Tests/FakeRandR.h"

#include <cstdlib>
#include <cstring>

namespace
{
FakeRandR* s_Fake = nullptr;
// Only its address is used, as a non-null connection.
int s_FakeConnection;

Display* FakeOpen(const char* name)
{
    if (name != nullptr)
        return nullptr;
    ++s_Fake->live;
    return reinterpret_cast<Display*>(&s_FakeConnection);
}
int FakeClose(Display*)
{
    --s_Fake->live;
    return 0;
}
Window FakeRoot(Display*)
{
    return 1;
}
Status FakeVersion(Display*, int* major, int* minor)
{
    *major = s_Fake->major;
    *minor = s_Fake->minor;
    return 1;
}
XRRScreenResources* FakeResources(Display*, Window)
{
    XRRScreenResources* resources = new XRRScreenResources();
    resources->ncrtc = int(s_Fake->crtcs.size());
    resources->crtcs = new RRCrtc[s_Fake->crtcs.size() + 1];
    for (size_t i = 0; i < s_Fake->crtcs.size(); ++i)
        resources->crtcs[i] = RRCrtc(100 + i);
    ++s_Fake->live;
    return resources;
}
void FakeFreeResources(XRRScreenResources* resources)
{
    delete[] resources->crtcs;
    delete resources;
    --s_Fake->live;
}
RROutput FakePrimary(Display*, Window)
{
    return s_Fake->hasPrimary ? 200 : 0;
}
XRRCrtcInfo* FakeCrtcInfo(Display*, XRRScreenResources*, RRCrtc crtc)
{
    // An identifier outside the table makes at() throw.
    const FakeCrtc& fake = s_Fake->crtcs.at(size_t(crtc - 100));
    XRRCrtcInfo* info = new XRRCrtcInfo();
    info->width = fake.width;
    info->height = fake.height;
    info->noutput = int(fake.outputs.size());
    info->outputs = new RROutput[fake.outputs.size() + 1];
    for (size_t i = 0; i < fake.outputs.size(); ++i)
        info->outputs[i] = RROutput(200 + fake.outputs[i]);
    ++s_Fake->live;
    return info;
}
void FakeFreeCrtc(XRRCrtcInfo* info)
{
    delete[] info->outputs;
    delete info;
    --s_Fake->live;
}
XRROutputInfo* FakeOutputInfo(Display*, XRRScreenResources*, RROutput output)
{
    const FakeOutput& fake = s_Fake->outputs.at(size_t(output - 200));
    XRROutputInfo* info = new XRROutputInfo();
    // strdup allocates with malloc, so FakeFreeOutput releases the name with free and the record
    // with delete.
    info->name = strdup(fake.name.c_str());
    info->nameLen = int(fake.name.size());
    info->connection = fake.connected ? RR_Connected : RR_Disconnected;
    // An output with a CRTC names the first one, whatever the CRTCs' own output lists say.
    info->crtc = fake.hasCrtc ? 100 : 0;
    ++s_Fake->live;
    return info;
}
void FakeFreeOutput(XRROutputInfo* info)
{
    free(info->name);
    delete info;
    --s_Fake->live;
}
int FakeServerScreens(const char*, int*, int*, int)
{
    return -1;
}
} // namespace

DisplayManagerCalls FakeRandRCalls(FakeRandR& fake)
{
    // Tables handed out earlier answer from this fake too from now on, and it must outlive their
    // use.
    s_Fake = &fake;
    return {&FakeOpen,
            &FakeClose,
            &FakeRoot,
            &FakeVersion,
            &FakeResources,
            &FakeFreeResources,
            &FakePrimary,
            &FakeCrtcInfo,
            &FakeFreeCrtc,
            &FakeOutputInfo,
            &FakeFreeOutput,
            &FakeServerScreens,
            fake.socketFolder.c_str()};
}

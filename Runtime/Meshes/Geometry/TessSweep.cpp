#include "Runtime/Meshes/Geometry/TessSweep.h"

#include <algorithm>

#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"
#include "Runtime/Meshes/Geometry/TessDict.h"
#include "Runtime/Meshes/Geometry/TessGeometry.h"
#include "Runtime/Meshes/Geometry/TessMesh.h"
#include "Runtime/Meshes/Geometry/TessPriorityQueue.h"

// Every step that can run out of memory reports it to its caller, up to tessComputeInterior: the
// engine has no exceptions to abandon a sweep with. Checks that answer a question return
// kCheckFailed for that.
namespace
{
const int kCheckFailed = -1;

ActiveRegion* RegionBelow(const ActiveRegion* r)
{
    return static_cast<ActiveRegion*>(r->node->prev->key);
}

ActiveRegion* RegionAbove(const ActiveRegion* r)
{
    return static_cast<ActiveRegion*>(r->node->next->key);
}

void AddWinding(TESShalfEdge* eDst, const TESShalfEdge* eSrc)
{
    eDst->windingDelta += eSrc->windingDelta;
    eDst->symmetric->windingDelta += eSrc->symmetric->windingDelta;
}

// The dictionary order of two regions at the current event, by their upper edges.
bool EdgeLeq(void* context, void* a, void* b)
{
    const TESStesselator* tess = static_cast<const TESStesselator*>(context);
    const TESSvertex* event = tess->currentEvent;
    const TESShalfEdge* e1 = static_cast<ActiveRegion*>(a)->upperEdge;
    const TESShalfEdge* e2 = static_cast<ActiveRegion*>(b)->upperEdge;

    if (Dst(e1) == event)
    {
        if (Dst(e2) == event)
        {
            // Both edges end at the event: order them by slope.
            if (tesvertLeq(e1->origin, e2->origin))
                return tesedgeSign(Dst(e2), e1->origin, e2->origin) <= 0;
            return tesedgeSign(Dst(e1), e2->origin, e1->origin) >= 0;
        }
        return tesedgeSign(Dst(e2), event, e2->origin) <= 0;
    }
    if (Dst(e2) == event)
        return tesedgeSign(Dst(e1), event, e1->origin) >= 0;

    const float t1 = tesedgeEval(Dst(e1), event, e1->origin);
    const float t2 = tesedgeEval(Dst(e2), event, e2->origin);
    return t1 >= t2;
}

bool PqVertexLeq(PQkey a, PQkey b)
{
    return tesvertLeq(static_cast<const TESSvertex*>(a), static_cast<const TESSvertex*>(b));
}

bool IsWindingInside(const TESStesselator* tess, int n)
{
    switch (tess->windingRule)
    {
    case kTessWindingOdd:
        return (n & 1) != 0;
    case kTessWindingNonzero:
        return n != 0;
    case kTessWindingPositive:
        return n > 0;
    case kTessWindingNegative:
        return n < 0;
    case kTessWindingAbsGeqTwo:
        return n >= 2 || n <= -2;
    default:
        return false;
    }
}

void DeleteRegion(TESStesselator* tess, ActiveRegion* reg)
{
    reg->upperEdge->region = nullptr;
    dictDelete(tess->edgeDictionary, reg->node);
    bucketFree(tess->regionPool, reg);
}

// Replaces the temporary upper edge of reg by newEdge.
bool FixUpperEdge(TESStesselator* tess, ActiveRegion* reg, TESShalfEdge* newEdge)
{
    if (!tessMeshDelete(tess->mesh, reg->upperEdge))
        return false;
    reg->isTemporary = false;
    reg->upperEdge = newEdge;
    newEdge->region = reg;
    return true;
}

// Null when memory runs out.
ActiveRegion* TopLeftRegion(TESStesselator* tess, ActiveRegion* reg)
{
    const TESSvertex* org = reg->upperEdge->origin;
    do
    {
        reg = RegionAbove(reg);
    } while (reg->upperEdge->origin == org);

    // A temporary edge may have a better replacement now that the vertex has left-going edges.
    if (reg->isTemporary)
    {
        TESShalfEdge* e = tessMeshConnect(tess->mesh, RegionBelow(reg)->upperEdge->symmetric, reg->upperEdge->leftNext);
        if (e == nullptr || !FixUpperEdge(tess, reg, e))
            return nullptr;
        reg = RegionAbove(reg);
    }
    return reg;
}

ActiveRegion* TopRightRegion(ActiveRegion* reg)
{
    const TESSvertex* dst = Dst(reg->upperEdge);
    do
    {
        reg = RegionAbove(reg);
    } while (Dst(reg->upperEdge) == dst);
    return reg;
}

// A new region below regAbove with upper edge eNewUp; null when memory runs out.
ActiveRegion* AddRegionBelow(TESStesselator* tess, ActiveRegion* regAbove, TESShalfEdge* eNewUp)
{
    ActiveRegion* regNew = static_cast<ActiveRegion*>(bucketAlloc(tess->regionPool));
    if (regNew == nullptr)
        return nullptr;
    regNew->upperEdge = eNewUp;
    regNew->winding = 0;
    regNew->isInside = false;
    regNew->isTemporary = false;
    regNew->isSentinel = false;
    regNew->isDirty = false;
    regNew->node = dictInsertBefore(tess->edgeDictionary, regAbove->node, regNew);
    if (regNew->node == nullptr)
    {
        bucketFree(tess->regionPool, regNew);
        return nullptr;
    }
    eNewUp->region = regNew;
    return regNew;
}

void ComputeWinding(TESStesselator* tess, ActiveRegion* reg)
{
    reg->winding = RegionAbove(reg)->winding + reg->upperEdge->windingDelta;
    reg->isInside = IsWindingInside(tess, reg->winding);
}

// The region's face is complete: record whether it is inside, and drop the region.
void FinishRegion(TESStesselator* tess, ActiveRegion* reg)
{
    TESShalfEdge* e = reg->upperEdge;
    TESSface* f = e->leftFace;
    f->inside = reg->isInside;
    f->edge = e; // the monotone triangulation starts from here
    DeleteRegion(tess, reg);
}

// Finishes the regions from regFirst down to regLast (exclusive; null: as far as the edges share
// an origin), re-linking the edges around the event in dictionary order. Returns the lowest left-
// going edge, or null when memory runs out.
TESShalfEdge* FinishLeftRegions(TESStesselator* tess, ActiveRegion* regFirst, ActiveRegion* regLast)
{
    ActiveRegion* regPrev = regFirst;
    TESShalfEdge* ePrev = regFirst->upperEdge;
    while (regPrev != regLast)
    {
        regPrev->isTemporary = false; // its placement was right
        ActiveRegion* reg = RegionBelow(regPrev);
        TESShalfEdge* e = reg->upperEdge;
        if (e->origin != ePrev->origin)
        {
            if (!reg->isTemporary)
            {
                // The last left-going edge: the region below is not finished.
                FinishRegion(tess, regPrev);
                break;
            }
            // A temporary edge that leaves the event: replace it by one that ends there.
            e = tessMeshConnect(tess->mesh, LeftPrev(ePrev), e->symmetric);
            if (e == nullptr || !FixUpperEdge(tess, reg, e))
                return nullptr;
        }
        // Put the edges around the origin in dictionary order.
        if (ePrev->originNext != e)
        {
            if (!tessMeshSplice(tess->mesh, OriginPrev(e), e) || !tessMeshSplice(tess->mesh, ePrev, e))
                return nullptr;
        }
        FinishRegion(tess, regPrev);
        ePrev = reg->upperEdge;
        regPrev = reg;
    }
    return ePrev;
}

bool WalkDirtyRegions(TESStesselator* tess, ActiveRegion* regUp);

int CheckForRightSplice(TESStesselator* tess, ActiveRegion* regUp);

// Adds regions for the right-going edges eFirst ... eLast (exclusive, counter-clockwise around the
// event) below regUp. eTopLeft is the edge just above them going left, null when there is none.
bool AddRightEdges(TESStesselator* tess, ActiveRegion* regUp, TESShalfEdge* eFirst, TESShalfEdge* eLast,
                   TESShalfEdge* eTopLeft, bool cleanUp)
{
    TESShalfEdge* e = eFirst;
    do
    {
        if (AddRegionBelow(tess, regUp, e->symmetric) == nullptr)
            return false;
        e = e->originNext;
    } while (e != eLast);

    if (eTopLeft == nullptr)
        eTopLeft = RightPrev(RegionBelow(regUp)->upperEdge);

    ActiveRegion* regPrev = regUp;
    ActiveRegion* reg;
    TESShalfEdge* ePrev = eTopLeft;
    bool firstTime = true;
    for (;;)
    {
        reg = RegionBelow(regPrev);
        e = reg->upperEdge->symmetric;
        if (e->origin != ePrev->origin)
            break;

        if (e->originNext != ePrev)
        {
            // Put the edge in dictionary order around the vertex.
            if (!tessMeshSplice(tess->mesh, OriginPrev(e), e) || !tessMeshSplice(tess->mesh, OriginPrev(ePrev), e))
                return false;
        }
        reg->winding = regPrev->winding - e->windingDelta;
        reg->isInside = IsWindingInside(tess, reg->winding);

        // Edges that turn out to coincide are merged.
        regPrev->isDirty = true;
        if (!firstTime)
        {
            const int spliced = CheckForRightSplice(tess, regPrev);
            if (spliced == kCheckFailed)
                return false;
            if (spliced != 0)
            {
                AddWinding(e, ePrev);
                DeleteRegion(tess, regPrev);
                if (!tessMeshDelete(tess->mesh, ePrev))
                    return false;
            }
        }
        firstTime = false;
        regPrev = reg;
        ePrev = e;
    }
    regPrev->isDirty = true;
    if (cleanUp)
        return WalkDirtyRegions(tess, regPrev);
    return true;
}

bool SpliceMergeVertices(TESStesselator* tess, TESShalfEdge* e1, TESShalfEdge* e2)
{
    return tessMeshSplice(tess->mesh, e1, e2) != 0;
}

// Adds org and dst of one edge, weighted by their nearness to the crossing, to its position.
void VertexWeights(TESSvertex* isect, const TESSvertex* org, const TESSvertex* dst)
{
    const float t1 = tesvertL1dist(org, isect);
    const float t2 = tesvertL1dist(dst, isect);
    const float w0 = 0.5F * t2 / (t1 + t2);
    const float w1 = 0.5F * t1 / (t1 + t2);
    for (int i = 0; i < 3; ++i)
        isect->position[i] += w0 * org->position[i] + w1 * dst->position[i];
}

void GetIntersectData(TESSvertex* isect, const TESSvertex* orgUp, const TESSvertex* dstUp, const TESSvertex* orgLo,
                      const TESSvertex* dstLo)
{
    isect->position[0] = isect->position[1] = isect->position[2] = 0;
    isect->inputIndex = kTessUndef;
    VertexWeights(isect, orgUp, dstUp);
    VertexWeights(isect, orgLo, dstLo);
}

// Restores the dictionary order at the right ends (origins) of the upper edges of regUp and the
// region below: 1 when the mesh was changed, 0 when the order held.
int CheckForRightSplice(TESStesselator* tess, ActiveRegion* regUp)
{
    ActiveRegion* regLo = RegionBelow(regUp);
    TESShalfEdge* eUp = regUp->upperEdge;
    TESShalfEdge* eLo = regLo->upperEdge;

    if (tesvertLeq(eUp->origin, eLo->origin))
    {
        if (tesedgeSign(Dst(eLo), eUp->origin, eLo->origin) > 0)
            return 0;
        // eUp's origin lies on or below eLo.
        if (!tesvertEq(eUp->origin, eLo->origin))
        {
            // Splice eUp's origin into eLo.
            if (tessMeshSplitEdge(tess->mesh, eLo->symmetric) == nullptr)
                return kCheckFailed;
            if (!tessMeshSplice(tess->mesh, eUp, OriginPrev(eLo)))
                return kCheckFailed;
            regUp->isDirty = regLo->isDirty = true;
        }
        else if (eUp->origin != eLo->origin)
        {
            // The same place: merge the two vertices, dropping eUp's origin from the queue.
            pqDelete(tess->eventQueue, eUp->origin->queueHandle);
            if (!SpliceMergeVertices(tess, OriginPrev(eLo), eUp))
                return kCheckFailed;
        }
    }
    else
    {
        if (tesedgeSign(Dst(eUp), eLo->origin, eUp->origin) < 0)
            return 0;
        // eLo's origin lies on or above eUp: splice it into eUp.
        RegionAbove(regUp)->isDirty = regUp->isDirty = true;
        if (tessMeshSplitEdge(tess->mesh, eUp->symmetric) == nullptr)
            return kCheckFailed;
        if (!tessMeshSplice(tess->mesh, OriginPrev(eLo), eUp))
            return kCheckFailed;
    }
    return 1;
}

// The same at the left ends (destinations), which differ.
int CheckForLeftSplice(TESStesselator* tess, ActiveRegion* regUp)
{
    ActiveRegion* regLo = RegionBelow(regUp);
    TESShalfEdge* eUp = regUp->upperEdge;
    TESShalfEdge* eLo = regLo->upperEdge;

    if (tesvertLeq(Dst(eUp), Dst(eLo)))
    {
        if (tesedgeSign(Dst(eUp), Dst(eLo), eUp->origin) < 0)
            return 0;
        // eLo's destination lies above eUp: splice it into eUp.
        RegionAbove(regUp)->isDirty = regUp->isDirty = true;
        TESShalfEdge* e = tessMeshSplitEdge(tess->mesh, eUp);
        if (e == nullptr)
            return kCheckFailed;
        if (!tessMeshSplice(tess->mesh, eLo->symmetric, e))
            return kCheckFailed;
        e->leftFace->inside = regUp->isInside;
    }
    else
    {
        if (tesedgeSign(Dst(eLo), Dst(eUp), eLo->origin) > 0)
            return 0;
        // eUp's destination lies below eLo: splice it into eLo.
        regUp->isDirty = regLo->isDirty = true;
        TESShalfEdge* e = tessMeshSplitEdge(tess->mesh, eLo);
        if (e == nullptr)
            return kCheckFailed;
        if (!tessMeshSplice(tess->mesh, eUp->leftNext, eLo->symmetric))
            return kCheckFailed;
        RightFace(e)->inside = regUp->isInside;
    }
    return 1;
}

// Tests the upper edges of regUp and the region below for a crossing and splits both there.
// 1 when the regions were processed by a nested walk (the caller's walk is done), 0 otherwise.
int CheckForIntersect(TESStesselator* tess, ActiveRegion* regUp)
{
    ActiveRegion* regLo = RegionBelow(regUp);
    TESShalfEdge* eUp = regUp->upperEdge;
    TESShalfEdge* eLo = regLo->upperEdge;
    TESSvertex* orgUp = eUp->origin;
    TESSvertex* orgLo = eLo->origin;
    TESSvertex* dstUp = Dst(eUp);
    TESSvertex* dstLo = Dst(eLo);
    TESSvertex* event = tess->currentEvent;

    if (orgUp == orgLo)
        return 0; // the right ends are the same
    const float tMinUp = std::min(orgUp->sweepT, dstUp->sweepT);
    const float tMaxLo = std::max(orgLo->sweepT, dstLo->sweepT);
    if (tMinUp > tMaxLo)
        return 0; // the t ranges do not overlap
    if (tesvertLeq(orgUp, orgLo))
    {
        if (tesedgeSign(dstLo, orgUp, orgLo) > 0)
            return 0;
    }
    else
    {
        if (tesedgeSign(dstUp, orgLo, orgUp) < 0)
            return 0;
    }

    // The edges cross, at least marginally.
    TESSvertex isect = {};
    tesedgeIntersect(dstUp, orgUp, dstLo, orgLo, &isect);
    if (tesvertLeq(&isect, event))
    {
        // Rounding put the crossing left of the sweep line: it cannot come before the event.
        isect.sweepS = event->sweepS;
        isect.sweepT = event->sweepT;
    }
    TESSvertex* orgMin = tesvertLeq(orgUp, orgLo) ? orgUp : orgLo;
    if (tesvertLeq(orgMin, &isect))
    {
        isect.sweepS = orgMin->sweepS;
        isect.sweepT = orgMin->sweepT;
    }

    if (tesvertEq(&isect, orgUp) || tesvertEq(&isect, orgLo))
    {
        // The crossing is at one of the right ends.
        return CheckForRightSplice(tess, regUp) == kCheckFailed ? kCheckFailed : 0;
    }

    if ((!tesvertEq(dstUp, event) && tesedgeSign(dstUp, event, &isect) >= 0) ||
        (!tesvertEq(dstLo, event) && tesedgeSign(dstLo, event, &isect) <= 0))
    {
        // An edge passes through or on the wrong side of the event: no new vertex.
        if (dstLo == event)
        {
            // Splice dstLo into eUp and process the new regions.
            if (tessMeshSplitEdge(tess->mesh, eUp->symmetric) == nullptr)
                return kCheckFailed;
            if (!tessMeshSplice(tess->mesh, eLo->symmetric, eUp))
                return kCheckFailed;
            regUp = TopLeftRegion(tess, regUp);
            if (regUp == nullptr)
                return kCheckFailed;
            eUp = RegionBelow(regUp)->upperEdge;
            if (FinishLeftRegions(tess, RegionBelow(regUp), regLo) == nullptr)
                return kCheckFailed;
            if (!AddRightEdges(tess, regUp, OriginPrev(eUp), eUp, eUp, true))
                return kCheckFailed;
            return 1;
        }
        if (dstUp == event)
        {
            // Splice dstUp into eLo and process the new regions.
            if (tessMeshSplitEdge(tess->mesh, eLo->symmetric) == nullptr)
                return kCheckFailed;
            if (!tessMeshSplice(tess->mesh, eUp->leftNext, OriginPrev(eLo)))
                return kCheckFailed;
            regLo = regUp;
            regUp = TopRightRegion(regUp);
            TESShalfEdge* e = RightPrev(RegionBelow(regUp)->upperEdge);
            regLo->upperEdge = OriginPrev(eLo);
            eLo = FinishLeftRegions(tess, regLo, nullptr);
            if (eLo == nullptr)
                return kCheckFailed;
            if (!AddRightEdges(tess, regUp, eLo->originNext, RightPrev(eUp), e, true))
                return kCheckFailed;
            return 1;
        }
        // Called on behalf of a vertex with no right-going edges: split the offending edge at the
        // event and leave the splicing to that vertex's processing.
        if (tesedgeSign(dstUp, event, &isect) >= 0)
        {
            RegionAbove(regUp)->isDirty = regUp->isDirty = true;
            if (tessMeshSplitEdge(tess->mesh, eUp->symmetric) == nullptr)
                return kCheckFailed;
            eUp->origin->sweepS = event->sweepS;
            eUp->origin->sweepT = event->sweepT;
        }
        if (tesedgeSign(dstLo, event, &isect) <= 0)
        {
            regUp->isDirty = regLo->isDirty = true;
            if (tessMeshSplitEdge(tess->mesh, eLo->symmetric) == nullptr)
                return kCheckFailed;
            eLo->origin->sweepS = event->sweepS;
            eLo->origin->sweepT = event->sweepT;
        }
        return 0;
    }

    // The general case: split both edges and join them at a new vertex.
    if (tessMeshSplitEdge(tess->mesh, eUp->symmetric) == nullptr)
        return kCheckFailed;
    if (tessMeshSplitEdge(tess->mesh, eLo->symmetric) == nullptr)
        return kCheckFailed;
    if (!tessMeshSplice(tess->mesh, OriginPrev(eLo), eUp))
        return kCheckFailed;
    eUp->origin->sweepS = isect.sweepS;
    eUp->origin->sweepT = isect.sweepT;
    eUp->origin->queueHandle = pqInsert(&tess->alloc, tess->eventQueue, eUp->origin);
    if (eUp->origin->queueHandle == kInvalidQueueHandle)
        return kCheckFailed;
    GetIntersectData(eUp->origin, orgUp, dstUp, orgLo, dstLo);
    RegionAbove(regUp)->isDirty = regUp->isDirty = regLo->isDirty = true;
    return 0;
}

bool WalkDirtyRegions(TESStesselator* tess, ActiveRegion* regUp)
{
    ActiveRegion* regLo = RegionBelow(regUp);
    for (;;)
    {
        // Find the lowest dirty region: the walk goes from the bottom up.
        while (regLo->isDirty)
        {
            regUp = regLo;
            regLo = RegionBelow(regLo);
        }
        if (!regUp->isDirty)
        {
            regLo = regUp;
            regUp = RegionAbove(regUp);
            if (regUp == nullptr || !regUp->isDirty)
                return true; // every dirty region has been walked
        }
        regUp->isDirty = false;
        TESShalfEdge* eUp = regUp->upperEdge;
        TESShalfEdge* eLo = regLo->upperEdge;

        if (Dst(eUp) != Dst(eLo))
        {
            // Keep the order at the left ends.
            const int spliced = CheckForLeftSplice(tess, regUp);
            if (spliced == kCheckFailed)
                return false;
            if (spliced != 0)
            {
                // A temporary edge is no longer needed once the vertex has a real edge.
                if (regLo->isTemporary)
                {
                    DeleteRegion(tess, regLo);
                    if (!tessMeshDelete(tess->mesh, eLo))
                        return false;
                    regLo = RegionBelow(regUp);
                    eLo = regLo->upperEdge;
                }
                else if (regUp->isTemporary)
                {
                    DeleteRegion(tess, regUp);
                    if (!tessMeshDelete(tess->mesh, eUp))
                        return false;
                    regUp = RegionAbove(regLo);
                    eUp = regUp->upperEdge;
                }
            }
        }
        if (eUp->origin != eLo->origin)
        {
            if (Dst(eUp) != Dst(eLo) && !regUp->isTemporary && !regLo->isTemporary &&
                (Dst(eUp) == tess->currentEvent || Dst(eLo) == tess->currentEvent))
            {
                const int result = CheckForIntersect(tess, regUp);
                if (result == kCheckFailed)
                    return false;
                if (result != 0)
                    return true; // a nested walk has finished the job
            }
            else
            {
                // No intersection test, but the right ends may still break the order.
                if (CheckForRightSplice(tess, regUp) == kCheckFailed)
                    return false;
            }
        }
        if (eUp->origin == eLo->origin && Dst(eUp) == Dst(eLo))
        {
            // A loop of two edges: fold it into one.
            AddWinding(eLo, eUp);
            DeleteRegion(tess, regUp);
            if (!tessMeshDelete(tess->mesh, eUp))
                return false;
            regUp = RegionAbove(regLo);
        }
    }
}

// The event has no right-going edges: connect it so that the region it closes stays monotone.
bool ConnectRightVertex(TESStesselator* tess, ActiveRegion* regUp, TESShalfEdge* eBottomLeft)
{
    TESShalfEdge* eTopLeft = eBottomLeft->originNext;
    ActiveRegion* regLo = RegionBelow(regUp);
    TESShalfEdge* eUp = regUp->upperEdge;
    TESShalfEdge* eLo = regLo->upperEdge;
    bool degenerate = false;

    if (Dst(eUp) != Dst(eLo))
    {
        if (CheckForIntersect(tess, regUp) == kCheckFailed)
            return false;
    }

    // The upper or lower edge may now pass through the event, or meet at the new crossing.
    if (tesvertEq(eUp->origin, tess->currentEvent))
    {
        if (!tessMeshSplice(tess->mesh, OriginPrev(eTopLeft), eUp))
            return false;
        regUp = TopLeftRegion(tess, regUp);
        if (regUp == nullptr)
            return false;
        eTopLeft = RegionBelow(regUp)->upperEdge;
        if (FinishLeftRegions(tess, RegionBelow(regUp), regLo) == nullptr)
            return false;
        degenerate = true;
    }
    if (tesvertEq(eLo->origin, tess->currentEvent))
    {
        if (!tessMeshSplice(tess->mesh, eBottomLeft, OriginPrev(eLo)))
            return false;
        eBottomLeft = FinishLeftRegions(tess, regLo, nullptr);
        if (eBottomLeft == nullptr)
            return false;
        degenerate = true;
    }
    if (degenerate)
        return AddRightEdges(tess, regUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);

    // Add a temporary edge to the nearer of the two right ends.
    TESShalfEdge* eNew = tesvertLeq(eLo->origin, eUp->origin) ? OriginPrev(eLo) : eUp;
    eNew = tessMeshConnect(tess->mesh, LeftPrev(eBottomLeft), eNew);
    if (eNew == nullptr)
        return false;
    // No clean-up yet: eNew must not go before it is marked temporary.
    if (!AddRightEdges(tess, regUp, eNew, eNew->originNext, eNew->originNext, false))
        return false;
    eNew->symmetric->region->isTemporary = true;
    return WalkDirtyRegions(tess, regUp);
}

bool SweepEvent(TESStesselator* tess, TESSvertex* vEvent);

// The event lies exactly on the upper edge of regUp.
bool ConnectLeftDegenerate(TESStesselator* tess, ActiveRegion* regUp, TESSvertex* vEvent)
{
    TESShalfEdge* e = regUp->upperEdge;
    if (tesvertEq(e->origin, vEvent))
    {
        // An unswept vertex at the same place: merge, and wait for it to leave the queue.
        return SpliceMergeVertices(tess, e, vEvent->edge);
    }
    if (!tesvertEq(Dst(e), vEvent))
    {
        // Inside the edge: split it there and splice the event in.
        if (tessMeshSplitEdge(tess->mesh, e->symmetric) == nullptr)
            return false;
        if (regUp->isTemporary)
        {
            // Drop the unused part of the temporary edge.
            if (!tessMeshDelete(tess->mesh, e->originNext))
                return false;
            regUp->isTemporary = false;
        }
        if (!tessMeshSplice(tess->mesh, vEvent->edge, e))
            return false;
        return SweepEvent(tess, vEvent);
    }

    // At the edge's left end, already swept: add the event's edges there.
    regUp = TopRightRegion(regUp);
    ActiveRegion* reg = RegionBelow(regUp);
    TESShalfEdge* eTopRight = reg->upperEdge->symmetric;
    TESShalfEdge* eTopLeft = eTopRight->originNext;
    TESShalfEdge* eLast = eTopLeft;
    if (reg->isTemporary)
    {
        // The vertex's single temporary right-going edge gives way to the real ones.
        DeleteRegion(tess, reg);
        if (!tessMeshDelete(tess->mesh, eTopRight))
            return false;
        eTopRight = OriginPrev(eTopLeft);
    }
    if (!tessMeshSplice(tess->mesh, vEvent->edge, eTopRight))
        return false;
    if (!tesedgeGoesLeft(eTopLeft))
        eTopLeft = nullptr; // no left-going edges
    return AddRightEdges(tess, regUp, eTopRight->originNext, eLast, eTopLeft, true);
}

// The event has no edges in the dictionary yet.
bool ConnectLeftVertex(TESStesselator* tess, TESSvertex* vEvent)
{
    ActiveRegion probe = {};
    probe.upperEdge = vEvent->edge->symmetric;
    ActiveRegion* regUp = static_cast<ActiveRegion*>(dictSearch(tess->edgeDictionary, &probe)->key);
    if (regUp == nullptr)
        return true;
    ActiveRegion* regLo = RegionBelow(regUp);
    if (regLo == nullptr)
        return true;
    TESShalfEdge* eUp = regUp->upperEdge;
    TESShalfEdge* eLo = regLo->upperEdge;

    if (tesedgeSign(Dst(eUp), vEvent, eUp->origin) == 0)
        return ConnectLeftDegenerate(tess, regUp, vEvent);

    // Connect to the rightmost swept vertex of either chain.
    ActiveRegion* reg = tesvertLeq(Dst(eLo), Dst(eUp)) ? regUp : regLo;
    if (regUp->isInside || reg->isTemporary)
    {
        TESShalfEdge* eNew;
        if (reg == regUp)
        {
            eNew = tessMeshConnect(tess->mesh, vEvent->edge->symmetric, eUp->leftNext);
            if (eNew == nullptr)
                return false;
        }
        else
        {
            TESShalfEdge* temp = tessMeshConnect(tess->mesh, DstNext(eLo), vEvent->edge);
            if (temp == nullptr)
                return false;
            eNew = temp->symmetric;
        }
        if (reg->isTemporary)
        {
            if (!FixUpperEdge(tess, reg, eNew))
                return false;
        }
        else
        {
            ActiveRegion* regNew = AddRegionBelow(tess, regUp, eNew);
            if (regNew == nullptr)
                return false;
            ComputeWinding(tess, regNew);
        }
        return SweepEvent(tess, vEvent);
    }
    // Outside the polygon: the vertex need not be connected to the rest.
    return AddRightEdges(tess, regUp, vEvent->edge, vEvent->edge, nullptr, true);
}

bool SweepEvent(TESStesselator* tess, TESSvertex* vEvent)
{
    tess->currentEvent = vEvent;

    // Is the vertex the right end of an edge already in the dictionary?
    TESShalfEdge* e = vEvent->edge;
    while (e->region == nullptr)
    {
        e = e->originNext;
        if (e == vEvent->edge)
            return ConnectLeftVertex(tess, vEvent); // every edge goes right
    }

    // Finish the regions that the vertex closes: that handles its left-going edges.
    ActiveRegion* regUp = TopLeftRegion(tess, e->region);
    if (regUp == nullptr)
        return false;
    ActiveRegion* reg = RegionBelow(regUp);
    TESShalfEdge* eTopLeft = reg->upperEdge;
    TESShalfEdge* eBottomLeft = FinishLeftRegions(tess, reg, nullptr);
    if (eBottomLeft == nullptr)
        return false;

    // Then its right-going edges.
    if (eBottomLeft->originNext == eTopLeft)
        return ConnectRightVertex(tess, regUp, eBottomLeft);
    return AddRightEdges(tess, regUp, eBottomLeft->originNext, eTopLeft, eTopLeft, true);
}

bool AddSentinel(TESStesselator* tess, float smin, float smax, float t)
{
    ActiveRegion* reg = static_cast<ActiveRegion*>(bucketAlloc(tess->regionPool));
    if (reg == nullptr)
        return false;
    TESShalfEdge* e = tessMeshMakeEdge(tess->mesh);
    if (e == nullptr)
    {
        bucketFree(tess->regionPool, reg);
        return false;
    }
    e->origin->sweepS = smax;
    e->origin->sweepT = t;
    Dst(e)->sweepS = smin;
    Dst(e)->sweepT = t;
    tess->currentEvent = Dst(e);

    reg->upperEdge = e;
    reg->winding = 0;
    reg->isInside = false;
    reg->isTemporary = false;
    reg->isSentinel = true;
    reg->isDirty = false;
    reg->node = dictInsert(tess->edgeDictionary, reg);
    if (reg->node == nullptr)
    {
        bucketFree(tess->regionPool, reg);
        return false;
    }
    e->region = reg;
    return true;
}

bool InitEdgeDict(TESStesselator* tess)
{
    tess->edgeDictionary = dictNewDict(&tess->alloc, tess, EdgeLeq);
    if (tess->edgeDictionary == nullptr)
        return false;
    const float w = tess->boundsMax[0] - tess->boundsMin[0];
    const float h = tess->boundsMax[1] - tess->boundsMin[1];
    const float smin = tess->boundsMin[0] - w;
    const float smax = tess->boundsMax[0] + w;
    const float tmin = tess->boundsMin[1] - h;
    const float tmax = tess->boundsMax[1] + h;
    return AddSentinel(tess, smin, smax, tmin) && AddSentinel(tess, smin, smax, tmax);
}

void DoneEdgeDict(TESStesselator* tess)
{
    if (tess->edgeDictionary == nullptr)
        return;
    ActiveRegion* reg;
    while ((reg = static_cast<ActiveRegion*>(dictMin(tess->edgeDictionary)->key)) != nullptr)
        DeleteRegion(tess, reg);
    dictDeleteDict(&tess->alloc, tess->edgeDictionary);
    tess->edgeDictionary = nullptr;
}

void DonePriorityQ(TESStesselator* tess)
{
    if (tess->eventQueue == nullptr)
        return;
    pqDeletePriorityQ(&tess->alloc, tess->eventQueue);
    tess->eventQueue = nullptr;
}

// Zero-length edges are merged away; contours of one or two edges are deleted.
bool RemoveDegenerateEdges(TESStesselator* tess)
{
    TESShalfEdge* eHead = &tess->mesh->edgeHead;
    TESShalfEdge* eNext;
    for (TESShalfEdge* e = eHead->nextEdge; e != eHead; e = eNext)
    {
        eNext = e->nextEdge;
        TESShalfEdge* eLnext = e->leftNext;

        if (tesvertEq(e->origin, Dst(e)) && e->leftNext->leftNext != e)
        {
            // A zero-length edge in a contour of at least three.
            if (!SpliceMergeVertices(tess, eLnext, e)) // deletes e's origin
                return false;
            if (!tessMeshDelete(tess->mesh, e)) // e is now a self-loop
                return false;
            e = eLnext;
            eLnext = e->leftNext;
        }
        if (eLnext->leftNext == e)
        {
            // A contour of one or two edges.
            if (eLnext != e)
            {
                if (eLnext == eNext || eLnext == eNext->symmetric)
                    eNext = eNext->nextEdge;
                if (!tessMeshDelete(tess->mesh, eLnext))
                    return false;
            }
            if (e == eNext || e == eNext->symmetric)
                eNext = eNext->nextEdge;
            if (!tessMeshDelete(tess->mesh, e))
                return false;
        }
    }
    return true;
}

bool InitPriorityQ(TESStesselator* tess)
{
    const TESSvertex* vHead = &tess->mesh->vertexHead;
    int64_t vertexCount = 0;
    for (const TESSvertex* v = vHead->nextVertex; v != vHead; v = v->nextVertex)
        ++vertexCount;
    vertexCount += std::max(8, tess->alloc.queueExtraSlots);
    if (vertexCount > 0x3fffffff)
        return false;

    tess->eventQueue = pqNewPriorityQ(&tess->alloc, int(vertexCount), PqVertexLeq);
    if (tess->eventQueue == nullptr)
        return false;
    for (TESSvertex* v = tess->mesh->vertexHead.nextVertex; v != vHead; v = v->nextVertex)
    {
        v->queueHandle = pqInsert(&tess->alloc, tess->eventQueue, v);
        if (v->queueHandle == kInvalidQueueHandle)
            return false;
    }
    return pqInit(&tess->alloc, tess->eventQueue) != 0;
}

// Faces of only two edges are folded into their neighbour.
bool RemoveDegenerateFaces(TESStesselator* tess)
{
    TESSmesh* mesh = tess->mesh;
    TESSface* fNext;
    for (TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = fNext)
    {
        fNext = f->nextFace;
        TESShalfEdge* e = f->edge;
        if (e->leftNext->leftNext == e)
        {
            AddWinding(e->originNext, e);
            if (!tessMeshDelete(mesh, e))
                return false;
        }
    }
    return true;
}

bool Sweep(TESStesselator* tess)
{
    if (!RemoveDegenerateEdges(tess))
        return false;
    if (!InitPriorityQ(tess))
        return false;
    if (!InitEdgeDict(tess))
        return false;

    TESSvertex* v;
    while ((v = static_cast<TESSvertex*>(pqExtractMin(tess->eventQueue))) != nullptr)
    {
        for (;;)
        {
            TESSvertex* vNext = static_cast<TESSvertex*>(pqMinimum(tess->eventQueue));
            if (vNext == nullptr || !tesvertEq(vNext, v))
                break;
            // Vertices at the same place become one: the first out of the queue stays.
            vNext = static_cast<TESSvertex*>(pqExtractMin(tess->eventQueue));
            if (!SpliceMergeVertices(tess, v->edge, vNext->edge))
                return false;
        }
        if (!SweepEvent(tess, v))
            return false;
    }
    return true;
}
} // namespace

bool tessComputeInterior(TESStesselator* tess)
{
    tess->eventQueue = nullptr;
    tess->edgeDictionary = nullptr;
    const bool swept = Sweep(tess);
    DoneEdgeDict(tess);
    DonePriorityQ(tess);
    if (!swept)
        return false;
    return RemoveDegenerateFaces(tess);
}

/*
 * Builds and edits a planar subdivision made of half-edges. Each edge is a pair of opposite
 * halves; originNext circles the halves leaving a vertex, and leftNext circles the boundary of a
 * face. Splice rewires these rings, and the mesh operations surround it with the Make and Kill
 * helpers so that the vertex and face records keep matching them. All elements also sit in
 * circular lists around heads inside the mesh and come from its three pools. Operations that
 * change one edge take their memory before rewiring, so their failure leaves the mesh unchanged.
 */
#include "Runtime/Meshes/Geometry/TessMesh.h"

#include <cstring>

#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"
#include "Runtime/Meshes/Geometry/TessGeometry.h"
#include "Runtime/Meshes/Geometry/Tessellator.h"

namespace
{
// Both halves are allocated and freed as one pool item, so the lower address of the two is the
// address of the item.
struct EdgePair
{
    TESShalfEdge e;
    TESShalfEdge eSym;
};

TESSvertex* AllocVertex(TESSmesh* mesh)
{
    TESSvertex* v = static_cast<TESSvertex*>(bucketAlloc(mesh->vertexPool));
    // Pool items arrive with old contents, the free-list link among them.
    if (v != nullptr)
        std::memset(v, 0, sizeof(TESSvertex));
    return v;
}

TESSface* AllocFace(TESSmesh* mesh)
{
    TESSface* f = static_cast<TESSface*>(bucketAlloc(mesh->facePool));
    if (f != nullptr)
        std::memset(f, 0, sizeof(TESSface));
    return f;
}

// A new edge pair inserted in the edge list before eNext; a loop with no vertex or face yet.
TESShalfEdge* MakeEdge(TESSmesh* mesh, TESShalfEdge* eNext)
{
    EdgePair* pair = static_cast<EdgePair*>(bucketAlloc(mesh->edgePool));
    if (pair == nullptr)
        return nullptr;
    TESShalfEdge* e = &pair->e;
    TESShalfEdge* eSym = &pair->eSym;

    // The list runs through the lower half of each pair.
    if (eNext->symmetric < eNext)
        eNext = eNext->symmetric;

    // A partner's nextEdge leads to the partner of the preceding edge, so one field serves both
    // directions. Inserting N between A and B links A to N and N to B, then B's partner to N's
    // partner and that one to A's partner.
    TESShalfEdge* ePrev = eNext->symmetric->nextEdge;
    eSym->nextEdge = ePrev;
    ePrev->symmetric->nextEdge = e;
    e->nextEdge = eNext;
    eNext->symmetric->nextEdge = eSym;

    e->symmetric = eSym;
    // Each half is alone at its own origin, and the two follow each other around one shared loop.
    e->originNext = e;
    e->leftNext = eSym;
    e->origin = nullptr;
    e->leftFace = nullptr;
    e->windingDelta = 0;
    e->region = nullptr;

    eSym->symmetric = e;
    eSym->originNext = eSym;
    eSym->leftNext = e;
    eSym->origin = nullptr;
    eSym->leftFace = nullptr;
    eSym->windingDelta = 0;
    eSym->region = nullptr;
    return e;
}

// Exchanges a->originNext and b->originNext: joins or splits origin rings and face loops.
void Splice(TESShalfEdge* a, TESShalfEdge* b)
{
    // Both old links are read before either is changed. The leftNext writes keep the rule that
    // e->originNext->symmetric->leftNext is e. A second call with the same pair undoes the first.
    TESShalfEdge* aOnext = a->originNext;
    TESShalfEdge* bOnext = b->originNext;
    aOnext->symmetric->leftNext = b;
    bOnext->symmetric->leftNext = a;
    a->originNext = bOnext;
    b->originNext = aOnext;
}

void MakeVertex(TESSvertex* vNew, TESShalfEdge* eOrig, TESSvertex* vNext)
{
    TESSvertex* vPrev = vNext->prevVertex;
    vNew->prevVertex = vPrev;
    vPrev->nextVertex = vNew;
    vNew->nextVertex = vNext;
    vNext->prevVertex = vNew;
    vNew->edge = eOrig;
    // Labels whichever ring eOrig is in now, so the splice that shapes the ring must come first.
    TESShalfEdge* e = eOrig;
    do
    {
        e->origin = vNew;
        e = e->originNext;
    } while (e != eOrig);
}

void MakeFace(TESSface* fNew, TESShalfEdge* eOrig, TESSface* fNext)
{
    TESSface* fPrev = fNext->prevFace;
    fNew->prevFace = fPrev;
    fPrev->nextFace = fNew;
    fNew->nextFace = fNext;
    fNext->prevFace = fNew;
    fNew->edge = eOrig;
    fNew->outputIndex = kTessUndef;
    // A face cut from another is given that face as fNext, so both parts keep the same inside
    // mark.
    fNew->inside = fNext->inside;
    TESShalfEdge* e = eOrig;
    do
    {
        e->leftFace = fNew;
        e = e->leftNext;
    } while (e != eOrig);
}

void KillEdge(TESSmesh* mesh, TESShalfEdge* eDel)
{
    // The pool must get back the address it handed out, which is that of the lower half.
    if (eDel->symmetric < eDel)
        eDel = eDel->symmetric;
    // Only the edge list is mended here; the caller has already taken the edge out of its origin
    // rings.
    TESShalfEdge* eNext = eDel->nextEdge;
    TESShalfEdge* ePrev = eDel->symmetric->nextEdge;
    eNext->symmetric->nextEdge = ePrev;
    ePrev->symmetric->nextEdge = eNext;
    bucketFree(mesh->edgePool, eDel);
}

void KillVertex(TESSmesh* mesh, TESSvertex* vDel, TESSvertex* newOrigin)
{
    // Walks the ring as it stands, so this must run before a splice changes it. A null newOrigin
    // is for a ring that is going away.
    TESShalfEdge* eStart = vDel->edge;
    TESShalfEdge* e = eStart;
    do
    {
        e->origin = newOrigin;
        e = e->originNext;
    } while (e != eStart);
    vDel->prevVertex->nextVertex = vDel->nextVertex;
    vDel->nextVertex->prevVertex = vDel->prevVertex;
    bucketFree(mesh->vertexPool, vDel);
}

void KillFace(TESSmesh* mesh, TESSface* fDel, TESSface* newLeftFace)
{
    // As with KillVertex, the loop must still be whole for its edges to be relabelled.
    TESShalfEdge* eStart = fDel->edge;
    TESShalfEdge* e = eStart;
    do
    {
        e->leftFace = newLeftFace;
        e = e->leftNext;
    } while (e != eStart);
    fDel->prevFace->nextFace = fDel->nextFace;
    fDel->nextFace->prevFace = fDel->prevFace;
    bucketFree(mesh->facePool, fDel);
}

int CountFaceVertices(const TESSface* f)
{
    const TESShalfEdge* e = f->edge;
    // Counts the edges of the loop, so a vertex the boundary passes twice counts twice.
    int n = 0;
    do
    {
        ++n;
        e = e->leftNext;
    } while (e != f->edge);
    return n;
}
} // namespace

TESSmesh* tessMeshNewMesh(TESSalloc* hooks)
{
    TESSmesh* mesh = static_cast<TESSmesh*>(hooks->allocFn(hooks->context, sizeof(TESSmesh)));
    if (mesh == nullptr)
        return nullptr;
    hooks->edgeBucketItems = ClampTessBucketItems(hooks->edgeBucketItems, 512);
    hooks->vertexBucketItems = ClampTessBucketItems(hooks->vertexBucketItems, 512);
    hooks->faceBucketItems = ClampTessBucketItems(hooks->faceBucketItems, 256);

    mesh->edgePool = createBucketAlloc(hooks, "Mesh Edges", sizeof(EdgePair), unsigned(hooks->edgeBucketItems));
    mesh->vertexPool =
        createBucketAlloc(hooks, "Mesh Vertices", sizeof(TESSvertex), unsigned(hooks->vertexBucketItems));
    mesh->facePool = createBucketAlloc(hooks, "Mesh Faces", sizeof(TESSface), unsigned(hooks->faceBucketItems));
    // All three pools are tried before this test, so each pointer is either null or valid when
    // tessMeshDeleteMesh looks at it.
    if (mesh->edgePool == nullptr || mesh->vertexPool == nullptr || mesh->facePool == nullptr)
    {
        tessMeshDeleteMesh(hooks, mesh);
        return nullptr;
    }

    TESSvertex* v = &mesh->vertexHead;
    TESSface* f = &mesh->faceHead;
    TESShalfEdge* e = &mesh->edgeHead;
    TESShalfEdge* eSym = &mesh->edgeHeadSym;

    std::memset(v, 0, sizeof(*v));
    // An empty list is a head linked to itself, which lets insertion and removal work without
    // special cases.
    v->nextVertex = v->prevVertex = v;

    std::memset(f, 0, sizeof(*f));
    f->nextFace = f->prevFace = f;
    f->outputIndex = kTessUndef;

    std::memset(e, 0, sizeof(*e));
    e->nextEdge = e;
    e->symmetric = eSym;
    std::memset(eSym, 0, sizeof(*eSym));
    eSym->nextEdge = eSym;
    eSym->symmetric = e;
    return mesh;
}

TESShalfEdge* tessMeshMakeEdge(TESSmesh* mesh)
{
    TESSvertex* v1 = AllocVertex(mesh);
    TESSvertex* v2 = AllocVertex(mesh);
    TESSface* f = AllocFace(mesh);
    TESShalfEdge* e = nullptr;
    // The edge comes last because it is the only one linked into a list when made; until then,
    // undoing means just returning the items.
    if (v1 != nullptr && v2 != nullptr && f != nullptr)
        e = MakeEdge(mesh, &mesh->edgeHead);
    if (e == nullptr)
    {
        if (v1 != nullptr)
            bucketFree(mesh->vertexPool, v1);
        if (v2 != nullptr)
            bucketFree(mesh->vertexPool, v2);
        if (f != nullptr)
            bucketFree(mesh->facePool, f);
        return nullptr;
    }
    MakeVertex(v1, e, &mesh->vertexHead);
    MakeVertex(v2, e->symmetric, &mesh->vertexHead);
    // One face is enough, as both halves lie on the same loop.
    MakeFace(f, e, &mesh->faceHead);
    return e;
}

int tessMeshSplice(TESSmesh* mesh, TESShalfEdge* eOrg, TESShalfEdge* eDst)
{
    if (eOrg == eDst)
        return 1;
    // Splicing halves of different vertices merges the two rings, while halves of one vertex split
    // its ring. The same holds for faces and loops, independently, so four combinations are
    // possible.
    const bool joiningVertices = eDst->origin != eOrg->origin;
    const bool joiningLoops = eDst->leftFace != eOrg->leftFace;

    // Take what the split needs before anything changes, so a failure leaves the mesh as it was.
    TESSvertex* newVertex = nullptr;
    TESSface* newFace = nullptr;
    if (!joiningVertices && (newVertex = AllocVertex(mesh)) == nullptr)
        return 0;
    if (!joiningLoops && (newFace = AllocFace(mesh)) == nullptr)
    {
        if (newVertex != nullptr)
            bucketFree(mesh->vertexPool, newVertex);
        return 0;
    }

    // The vertex and face of eOrg survive a join. Those of eDst are removed while their own rings
    // can still be walked.
    if (joiningVertices)
        KillVertex(mesh, eDst->origin, eOrg->origin);
    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);

    Splice(eDst, eOrg);

    if (!joiningVertices)
    {
        // After a split, eDst's ring gets the new vertex. The old one may have pointed to an edge
        // that left with that ring, so it is set to eOrg, which surely stayed.
        MakeVertex(newVertex, eDst, eOrg->origin);
        eOrg->origin->edge = eOrg;
    }
    if (!joiningLoops)
    {
        MakeFace(newFace, eDst, eOrg->leftFace);
        eOrg->leftFace->edge = eOrg;
    }
    return 1;
}

int tessMeshDelete(TESSmesh* mesh, TESShalfEdge* eDel)
{
    TESShalfEdge* eDelSym = eDel->symmetric;
    // Two different faces become one when the edge goes. With the same face on both sides, the
    // edge is a bridge or has a loose end.
    const bool joiningLoops = eDel->leftFace != RightFace(eDel);

    TESSface* newFace = nullptr;
    // A new face is taken only when the loop may fall apart; if eDel is alone at its origin, it
    // cannot.
    if (!joiningLoops && eDel->originNext != eDel && (newFace = AllocFace(mesh)) == nullptr)
        return 0;

    if (joiningLoops)
        KillFace(mesh, eDel->leftFace, RightFace(eDel));

    if (eDel->originNext == eDel)
    {
        KillVertex(mesh, eDel->origin, nullptr);
    }
    else
    {
        // The surviving face and vertex are moved to edges that remain. This comes before the
        // splice, after which OriginPrev(eDel) would be eDel itself.
        RightFace(eDel)->edge = OriginPrev(eDel);
        eDel->origin->edge = eDel->originNext;
        Splice(eDel, OriginPrev(eDel));
        if (!joiningLoops)
            MakeFace(newFace, eDel, eDel->leftFace);
    }

    // With eDel cut from its origin, a lone far end means the two halves form a loop of their own.
    // Its face, perhaps the one just made, goes with the vertex.
    if (eDelSym->originNext == eDelSym)
    {
        KillVertex(mesh, eDelSym->origin, nullptr);
        KillFace(mesh, eDelSym->leftFace, nullptr);
    }
    else
    {
        eDel->leftFace->edge = OriginPrev(eDelSym);
        eDelSym->origin->edge = eDelSym->originNext;
        Splice(eDelSym, OriginPrev(eDelSym));
    }
    // Last, because the steps above still follow the links of eDel.
    KillEdge(mesh, eDel);
    return 1;
}

TESShalfEdge* tessMeshAddEdgeVertex(TESSmesh* mesh, TESShalfEdge* eOrg)
{
    TESSvertex* newVertex = AllocVertex(mesh);
    if (newVertex == nullptr)
        return nullptr;
    TESShalfEdge* eNew = MakeEdge(mesh, eOrg);
    if (eNew == nullptr)
    {
        bucketFree(mesh->vertexPool, newVertex);
        return nullptr;
    }
    TESShalfEdge* eNewSym = eNew->symmetric;
    // Makes eNew follow eOrg around the face, starting at the destination of eOrg.
    Splice(eNew, eOrg->leftNext);
    eNew->origin = Dst(eOrg);
    MakeVertex(newVertex, eNewSym, eNew->origin);
    // An edge with a loose end has the same face on both sides, so no face is made.
    eNew->leftFace = eNewSym->leftFace = eOrg->leftFace;
    return eNew;
}

TESShalfEdge* tessMeshSplitEdge(TESSmesh* mesh, TESShalfEdge* eOrg)
{
    TESShalfEdge* temp = tessMeshAddEdgeVertex(mesh, eOrg);
    if (temp == nullptr)
        return nullptr;
    // The added edge ran from the old destination B to the new vertex M; its partner runs M to B.
    // Once eOrg is moved, A to B has become A to M followed by M to B.
    TESShalfEdge* eNew = temp->symmetric;

    // Move eOrg's destination to the new vertex.
    Splice(eOrg->symmetric, OriginPrev(eOrg->symmetric));
    Splice(eOrg->symmetric, eNew);

    eOrg->symmetric->origin = eNew->origin;
    // The old destination may have pointed to the partner of eOrg, which no longer starts there.
    Dst(eNew)->edge = eNew->symmetric;
    // The edge was added inside the left face, so its other side still has to be given the right
    // face.
    eNew->symmetric->leftFace = RightFace(eOrg);
    // Both parts carry the same winding change, so crossing either one counts as crossing the old
    // edge.
    eNew->windingDelta = eOrg->windingDelta;
    eNew->symmetric->windingDelta = eOrg->symmetric->windingDelta;
    return eNew;
}

TESShalfEdge* tessMeshConnect(TESSmesh* mesh, TESShalfEdge* eOrg, TESShalfEdge* eDst)
{
    // Ends on one loop cut its face in two; ends on two loops join them, and the face of eDst
    // goes.
    const bool joiningLoops = eDst->leftFace != eOrg->leftFace;
    TESSface* newFace = nullptr;
    if (!joiningLoops && (newFace = AllocFace(mesh)) == nullptr)
        return nullptr;
    TESShalfEdge* eNew = MakeEdge(mesh, eOrg);
    if (eNew == nullptr)
    {
        if (newFace != nullptr)
            bucketFree(mesh->facePool, newFace);
        return nullptr;
    }
    TESShalfEdge* eNewSym = eNew->symmetric;

    if (joiningLoops)
        KillFace(mesh, eDst->leftFace, eOrg->leftFace);

    // The new edge runs from the destination of eOrg to the origin of eDst. In a square a, b, c,
    // d, connecting ab to da adds bd: the new face gets bd, da, ab, and the old one keeps db, bc,
    // cd.
    Splice(eNew, eOrg->leftNext);
    Splice(eNewSym, eDst);

    eNew->origin = Dst(eOrg);
    eNewSym->origin = eDst->origin;
    eNew->leftFace = eNewSym->leftFace = eOrg->leftFace;

    // Keep the old face pointing at an edge that stays on it.
    eOrg->leftFace->edge = eNewSym;
    if (!joiningLoops)
        MakeFace(newFace, eNew, eOrg->leftFace);
    return eNew;
}

void tessMeshZapFace(TESSmesh* mesh, TESSface* fZap)
{
    TESShalfEdge* eStart = fZap->edge;
    // Starting one past eStart makes eStart the last edge handled, so the walk ends after one full
    // turn.
    TESShalfEdge* eNext = eStart->leftNext;
    TESShalfEdge* e;
    do
    {
        e = eNext;
        // Read before e can be spliced out and freed.
        eNext = e->leftNext;
        e->leftFace = nullptr;
        // An edge goes only when neither side has a face left; otherwise it stays as the
        // neighbour's boundary, with null on this side.
        if (RightFace(e) == nullptr)
        {
            if (e->originNext == e)
            {
                KillVertex(mesh, e->origin, nullptr);
            }
            else
            {
                e->origin->edge = e->originNext;
                Splice(e, OriginPrev(e));
            }
            TESShalfEdge* eSym = e->symmetric;
            if (eSym->originNext == eSym)
            {
                KillVertex(mesh, eSym->origin, nullptr);
            }
            else
            {
                eSym->origin->edge = eSym->originNext;
                Splice(eSym, OriginPrev(eSym));
            }
            KillEdge(mesh, e);
        }
    } while (e != eStart);

    // Unlinked by hand, since KillFace would walk a loop whose edges may already be gone.
    fZap->prevFace->nextFace = fZap->nextFace;
    fZap->nextFace->prevFace = fZap->prevFace;
    bucketFree(mesh->facePool, fZap);
}

int tessMeshMergeConvexFaces(TESSmesh* mesh, int maxVertices)
{
    for (TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
    {
        if (!f->inside)
            continue;
        TESShalfEdge* eCur = f->edge;
        const TESSvertex* vStart = eCur->origin;
        for (;;)
        {
            TESShalfEdge* eNext = eCur->leftNext;
            TESShalfEdge* eSym = eCur->symmetric;
            // An edge with the face on both sides joins it to itself: deleting it would split the
            // face, and the walk would go on around a loop that never meets its start.
            if (eSym->leftFace != nullptr && eSym->leftFace != f && eSym->leftFace->inside)
            {
                const int curCount = CountFaceVertices(f);
                const int symCount = CountFaceVertices(eSym->leftFace);
                // The ends of the shared edge are counted in both faces, so two triangles give 3 +
                // 3 - 2 = 4. The two orientation tests look at the corners the merge would form at
                // those ends; straight corners pass.
                if (curCount + symCount - 2 <= maxVertices &&
                    tesvertCCW(LeftPrev(eCur)->origin, eCur->origin, eSym->leftNext->leftNext->origin) &&
                    tesvertCCW(LeftPrev(eSym)->origin, eSym->origin, eCur->leftNext->leftNext->origin))
                {
                    // The walk goes on along the neighbour's boundary, and this link must be read
                    // before the pair is freed. eSym is passed because tessMeshDelete removes the
                    // face to the left of its argument and keeps the other, here f.
                    eNext = eSym->leftNext;
                    if (!tessMeshDelete(mesh, eSym))
                        return 0;
                    eCur = nullptr;
                }
            }
            // After a merge eCur is null, as its pair is back in the pool, so the end test waits
            // for the next edge.
            if (eCur != nullptr && eCur->leftNext->origin == vStart)
                break;
            eCur = eNext;
        }
    }
    return 1;
}

void tessMeshDeleteMesh(TESSalloc* hooks, TESSmesh* mesh)
{
    // The null tests serve tessMeshNewMesh, which calls this when only some of the pools were
    // made.
    if (mesh->edgePool != nullptr)
        deleteBucketAlloc(mesh->edgePool);
    if (mesh->vertexPool != nullptr)
        deleteBucketAlloc(mesh->vertexPool);
    if (mesh->facePool != nullptr)
        deleteBucketAlloc(mesh->facePool);
    hooks->freeFn(hooks->context, mesh);
}

namespace
{
// Hands the buckets and free items of from to into, then frees from's record.
void MergePool(BucketAlloc* into, BucketAlloc* from)
{
    // Both chains end in null, so the last link of from can take over the chain of into. The pools
    // need equal item sizes, because their free items become interchangeable.
    if (from->bucketList != nullptr)
    {
        void* last = from->bucketList;
        while (*static_cast<void**>(last) != nullptr)
            last = *static_cast<void**>(last);
        *static_cast<void**>(last) = into->bucketList;
        into->bucketList = from->bucketList;
    }
    if (from->freeItems != nullptr)
    {
        void* last = from->freeItems;
        while (*static_cast<void**>(last) != nullptr)
            last = *static_cast<void**>(last);
        *static_cast<void**>(last) = into->freeItems;
        into->freeItems = from->freeItems;
    }
    // Only the record is freed; the buckets now belong to into.
    from->hooks->freeFn(from->hooks->context, from);
}
} // namespace

TESSmesh* tessMeshUnion(TESSalloc* hooks, TESSmesh* a, TESSmesh* b)
{
    // Each list is circular around its head: b's members go in before a's head, at a's end.
    TESSface* fa = &a->faceHead;
    TESSface* fb = &b->faceHead;
    // The head of an empty list links to itself, and without this test b's own head would be
    // strung into the list of a.
    if (fb->nextFace != fb)
    {
        fa->prevFace->nextFace = fb->nextFace;
        fb->nextFace->prevFace = fa->prevFace;
        fb->prevFace->nextFace = fa;
        // The old tail of a is needed by the first two links, so it is replaced last.
        fa->prevFace = fb->prevFace;
    }
    TESSvertex* va = &a->vertexHead;
    TESSvertex* vb = &b->vertexHead;
    if (vb->nextVertex != vb)
    {
        va->prevVertex->nextVertex = vb->nextVertex;
        vb->nextVertex->prevVertex = va->prevVertex;
        vb->prevVertex->nextVertex = va;
        va->prevVertex = vb->prevVertex;
    }
    // The partners' nextEdge links run the edge list backwards: an edge's partner links to its
    // predecessor's partner.
    TESShalfEdge* ea = &a->edgeHead;
    TESShalfEdge* eb = &b->edgeHead;
    if (eb->nextEdge != eb)
    {
        TESShalfEdge* aLastPartner = ea->symmetric->nextEdge;
        TESShalfEdge* bFirst = eb->nextEdge;
        TESShalfEdge* bLastPartner = eb->symmetric->nextEdge;
        // Joins the last edge of a to the first of b in both directions, then closes the circle
        // through the head of a.
        aLastPartner->symmetric->nextEdge = bFirst;
        bFirst->symmetric->nextEdge = aLastPartner;
        bLastPartner->symmetric->nextEdge = ea;
        ea->symmetric->nextEdge = bLastPartner;
    }
    // The moved elements live in b's buckets, so these must pass to a before b is freed. After the
    // call, only a may be used.
    MergePool(a->edgePool, b->edgePool);
    MergePool(a->vertexPool, b->vertexPool);
    MergePool(a->facePool, b->facePool);
    hooks->freeFn(hooks->context, b);
    return a;
}

bool tessMeshIsConsistent(const TESSmesh* mesh)
{
    const TESSface* fHead = &mesh->faceHead;
    for (const TESSface* f = fHead->nextFace; f != fHead; f = f->nextFace)
    {
        // Stepping back and then forward must return to the same face, which shows that both links
        // agree.
        if (f->prevFace->nextFace != f)
            return false;
        const TESShalfEdge* e = f->edge;
        do
        {
            // The partners must be two distinct halves that name each other, the two ring links
            // must undo each other, and each half on the loop must name this face.
            if (e->symmetric == e || e->symmetric->symmetric != e || e->leftNext->originNext->symmetric != e ||
                e->originNext->symmetric->leftNext != e || e->leftFace != f)
                return false;
            e = e->leftNext;
        } while (e != f->edge);
    }
    const TESSvertex* vHead = &mesh->vertexHead;
    for (const TESSvertex* v = vHead->nextVertex; v != vHead; v = v->nextVertex)
    {
        if (v->prevVertex->nextVertex != v)
            return false;
        const TESShalfEdge* e = v->edge;
        do
        {
            // Each half leaving the vertex must name it as its origin, the labelling done by
            // MakeVertex and KillVertex.
            if (e->origin != v)
                return false;
            e = e->originNext;
        } while (e != v->edge);
    }
    const TESShalfEdge* eHead = &mesh->edgeHead;
    for (const TESShalfEdge* e = eHead->nextEdge; e != eHead; e = e->nextEdge)
    {
        // The first test goes one edge back through the partner and forward again. Null faces are
        // not rejected, since tessMeshZapFace leaves them on edges that still border a neighbour.
        if (e->symmetric->nextEdge->symmetric->nextEdge != e || e->origin == nullptr || Dst(e) == nullptr ||
            e->leftNext->originNext->symmetric != e)
            return false;
    }
    return true;
}

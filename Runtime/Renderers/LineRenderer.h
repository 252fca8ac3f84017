#pragma once
// Draws a polyline of positions (world positions, or in the transform's space) as a ribbon
// (persistent class 120). It has no mesh: after culling, the visible line renderers of
// a camera whose ribbon is not current for that view are built together by geometry jobs into one
// dynamic-VBO chunk, and each adds a node that draws its own range of it. The positions and the
// parameters are blocks shared with the jobs by reference count; every main-thread writer takes a
// private block first (copy-on-write). Main thread, except the jobs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Renderers/LineRenderNode.h"
#include "Runtime/Renderers/Renderer.h"

class LineParametersPropertyBinding;

class LineRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(LineRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // The positions, shared with the geometry jobs that read them.
    class LinePoints : public ThreadSharedObject
    {
    public:
        explicit LinePoints(MemLabelIdentifier label) : ThreadSharedObject(label), positions(label) {}
        // This block when the caller holds the only reference, else a copy (the shared one released).
        static LinePoints* Unshare(LinePoints* points);

        dynamic_array<Vector3f> positions;
    };

    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LineRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    // No node below 2 positions (-1).
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;

    // A negative count is refused with an error and taken as 0; new positions are (0, 0, 0).
    void SetPositionsCount(int count);
    int GetPositionsCount() const { return int(m_Points->positions.size()); }
    void SetPosition(int index, const Vector3f& position);
    // Copies min(count, n) positions; the count stays.
    void SetPositions(const Vector3f* positions, size_t n);
    Vector3f GetPosition(int index) const;
    // The number copied: n (with an error) when n is below the count, else the count.
    size_t GetPositions(Vector3f* output, size_t n) const;
    void SetUseWorldSpace(bool use);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The private parameter block, to write (unshared first).
    LineParameters& GetWritableParameters();
    // The current blocks with one reference added, for a caller that reads them later.
    LineParameters* AcquireParameters() const;
    LinePoints* AcquirePoints() const;
    const LineGeometryCache& GetGeometryCache() const { return m_Geometry; }

    // Builds the ribbons of those renderers (all of type line) that the view cannot reuse.
    static void RendererCullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera,
                                           const Matrix4x4f& view);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    static void RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t index);
    LinePoints& WritablePoints();

    bool m_UseWorldSpace = true;
    LineParameters* m_Parameters = nullptr;
    LinePoints* m_Points = nullptr;
    LineGeometryCache m_Geometry;

    static LineParametersPropertyBinding* s_Binding;
};

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading())
    {
        WritablePoints();
        GetWritableParameters();
    }
    transfer.Transfer(m_Points->positions, "m_Positions");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

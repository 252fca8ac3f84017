#pragma once
// Leaves a ribbon behind a moving game object (persistent class 96). Once a frame, in the renderer
// update pass, points older than the lifetime expire and, when the object moved farther than the
// minimum distance from the newest point, its world position is recorded with the game time. The
// ribbon runs from the object's current position back through the points to the oldest; it is
// built and drawn as the line renderer's is. Optionally the trail destroys its game object once it
// has faded. Main thread, except the geometry jobs.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Renderers/LineRenderNode.h"
#include "Runtime/Renderers/Renderer.h"

class LineParametersPropertyBinding;

class TrailRenderer : public Renderer
{
    TAVLO_DECLARE_OBJECT(TrailRenderer, Renderer)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    struct TrailPoint
    {
        Vector3f position;
        float time;
    };
    // The recorded points, used as a ring; shared with the geometry jobs that read them.
    class TrailPoints : public ThreadSharedObject
    {
    public:
        explicit TrailPoints(MemLabelIdentifier label) : ThreadSharedObject(label), points(label) {}
        static TrailPoints* Unshare(TrailPoints* points);

        dynamic_array<TrailPoint> points;
    };

    // The game time the trail records and ages by; tests install their own clock.
    using GameTimeFunction = float (*)();
    static void SetGameTimeFunction(GameTimeFunction function);

    TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    // No node without live points (-1).
    int AddAsRenderNode(RenderNodeQueue& queue, const DeprecatedSourceData& source) override;
    void TransformChanged(int changeMask);

    // Forgets every point and the point bounds.
    void Clear();
    void SetTime(float time) { m_Time = time; }
    float GetTime() const { return m_Time; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    bool GetAutodestruct() const { return m_Autodestruct; }

    // Live points from the oldest to the newest.
    int GetLivePointCount() const { return m_Count; }
    TrailPoint GetLivePoint(int i) const;
    size_t GetRingLength() const { return m_Points->points.size(); }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    const LineGeometryCache& GetGeometryCache() const { return m_Geometry; }

    static void RendererCullingOutputReady(BaseRenderer** renderers, uint64_t count, const Camera* camera,
                                           const Matrix4x4f& view);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup();

private:
    static void RenderGeometryJob(DynamicVBOGeometryJobData* data, uint32_t index);
    void RecordPoint(const Vector3f& position, float now);
    void EmptyPointBounds();
    // First-version fields: two widths and five colours.
    void ConvertFromVersion1(float startWidth, float endWidth, const ColorRGBA32* colors);

    bool m_Moved = false;
    bool m_Armed = false;
    TrailPoints* m_Points = nullptr;
    int32_t m_Head = 0;
    int32_t m_Start = 0;
    int32_t m_Count = 0;
    Vector3f m_PointBoundsMin;
    Vector3f m_PointBoundsMax;
    LineParameters* m_Parameters = nullptr;
    float m_Time = 0.0F;
    float m_MinVertexDistance = 0.0F;
    bool m_Autodestruct = false;
    LineGeometryCache m_Geometry;

    static LineParametersPropertyBinding* s_Binding;
};

// The five colours of the first stored version.
struct TrailDeprecatedColors
{
    ColorRGBA32 colors[5];

    static const char* GetTypeString() { return "DeprecatedColors"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
        GetWritableParameters();
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        float startWidth = 1.0F, endWidth = 1.0F;
        TrailDeprecatedColors colors;
        for (ColorRGBA32& color : colors.colors)
            color = ColorRGBA32(255, 255, 255, 255);
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        ConvertFromVersion1(startWidth, endWidth, colors.colors);
    }
    if (transfer.IsReading() && !m_Autodestruct)
        m_Armed = false;
}

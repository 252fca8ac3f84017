#pragma once
// Turns billboard render nodes into geometry. A billboard is drawn as its asset's outline mesh whose
// vertices carry the billboard's world position, scale and rotation; the shader expands them
// towards the camera. One billboard goes straight into a dynamic-VBO chunk; two or more are grouped
// by asset into batches (at most 65535 vertices each) written by geometry jobs and drawn with one
// call a batch. Runs on the thread that renders; the jobs touch only their own instances, their
// part of the chunk and reference counts.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

class BuiltinShaderParamValues;
class Camera;
class RenderNodeQueue;
struct RenderMultipleData;
class ShaderKeywordSet;
class ShaderPropertySheet;
class SharedBillboardData;
struct ChannelAssigns;

// The per-node record a billboard renderer places in its render node; it holds one reference on the
// shared data until the node's cleanup.
struct BillboardRenderingData
{
    SharedBillboardData* shared = nullptr;
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    float rotation = 0.0F;
    float reserved = 0.0F;
    int instanceID = 0;
};

// Position, the outline vertex, then (scale x, scale y, rotation, reserved).
struct BillboardVertex
{
    Vector3f position;
    Vector2f outline;
    Vector4f parameters;
};
static_assert(sizeof(BillboardVertex) == 36, "billboard vertices are 36 bytes");

class BillboardBatchManager
{
public:
    struct BillboardInstance
    {
        SharedBillboardData* shared;
        Vector3f position;
        Vector4f parameters;
    };
    // The instances of one BatchBillboards call, shared with its jobs.
    class InstanceArray : public ThreadSharedObject
    {
    public:
        InstanceArray() : ThreadSharedObject(kMemTempJobAlloc), instances(kMemTempJobAlloc) {}
        dynamic_array<BillboardInstance> instances;
    };
    // The instance range [first, end) of one job.
    struct JobRange
    {
        uint32_t first;
        uint32_t end;
    };

    static BillboardBatchManager& Get();

    // Tangent from the view axis crossed with up (the matrix's first row as it is when looking
    // straight up or down), normal, and the angle atan2(-t.x, t.z) in [0, 2 pi).
    static void CalculateBillboardProperties(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                             float& angle);

    // Sets "BILLBOARD_FACE_CAMERA_POS" in the keyword set when faceCameraPosition holds (clears it
    // otherwise) and writes the billboard normal, tangent and camera parameters (position, angle)
    // of that camera into the built-in values. A camera does this when it sets up rendering.
    static void SetBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values,
                                        bool faceCameraPosition, const Matrix4x4f& worldToCamera,
                                        const Vector3f& cameraPosition);

    // "tavlo_BillboardInfo" (image count, image count / 2 pi, 0, 0), "tavlo_BillboardSize" (width,
    // height, bottom, 0) and "tavlo_BillboardImageTexCoords" (the image rectangles) of the data.
    static void SetBillboardProperties(ShaderPropertySheet& sheet, const SharedBillboardData& shared);
    // The sheet emptied and given the three values above and the camera's "tavlo_BillboardTangent",
    // "tavlo_BillboardNormal" and "tavlo_BillboardCameraParams"; returns the sheet's content hash.
    static uint32_t MakeTempProperties(ShaderPropertySheet& sheet, const Camera& camera,
                                       const SharedBillboardData& shared);

    // Draws one node's billboard; nothing for a non-positive scale, data without vertices or with
    // indices that name no vertex, or when no chunk can be had. The caller has set the object matrix.
    void DrawSingleBillboard(const BillboardRenderingData& data, const ChannelAssigns& channels);
    // Draws the run's nodes (two or more) in batches by asset.
    void BatchBillboards(RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns& channels);

    // False for a node with a non-positive scale.
    static bool FillInstanceDataFromNode(BillboardInstance& instance, RenderNodeQueue& queue, uint32_t nodeIndex);
    // The geometry of instances [first, end), their vertex numbers starting at baseVertex.
    static void TransformBillboards(BillboardVertex* vertices, uint16_t* indices, const SharedBillboardData& shared,
                                    const BillboardInstance* instances, uint32_t first, uint32_t end,
                                    uint32_t baseVertex);
    // The jobs of a batch of n instances: n / 512 of them (at least one), n / jobs instances each,
    // the last taking the rest.
    static uint32_t GetJobRanges(uint32_t n, JobRange* out, uint32_t capacity);
    // How many instances of this data one batch may hold (65535 vertices); 0 for data without vertices.
    static uint32_t GetMaxBatchInstances(const SharedBillboardData& shared);

    // A scope that applies camera billboard values and, when it applied them, puts back at its end
    // the keyword's bit and the three built-in vectors as they were at its start.
    class AutoBillboardShaderProps
    {
    public:
        AutoBillboardShaderProps(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
        ~AutoBillboardShaderProps();
        AutoBillboardShaderProps(const AutoBillboardShaderProps&) = delete;
        AutoBillboardShaderProps& operator=(const AutoBillboardShaderProps&) = delete;
        void Apply(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& cameraPosition);

    private:
        ShaderKeywordSet& m_Keywords;
        BuiltinShaderParamValues& m_Values;
        bool m_KeywordWasSet;
        Vector4f m_Saved[3];
        bool m_Applied = false;
    };

    static void BillboardBatchJob(DynamicVBOGeometryJobData* data, uint32_t index);
    static void BillboardBatchFreeMemJob(DynamicVBOGeometryJobData* data);

private:
    void DrawBatch(InstanceArray& array, uint32_t head, uint32_t end, const ChannelAssigns& channels);
};

#pragma once
// Cloth (persistent class 183): turns the mesh of the SkinnedMeshRenderer on its game object into a
// cloth actor of the clothing scene. Each welded mesh vertex is a particle; a coefficient per
// particle holds it near the skinned pose (maxDistance, 0 pins it) and off it along the normal
// (collisionSphereDistance). Listed sphere pairs and capsules push the cloth out. The cloth frame is
// the renderer's root bone (position and rotation, no scale). Each frame the renderer hands over its
// skinned buffer (SetUpSkinnedBuffers) and, after the step, the cloth writes the simulated
// positions and normals back into it (ReadBackSkinnedBuffers).
//
// Main thread only; the kit objects are released under m_ClothMutex, which the clothing scene's
// release holds too.
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"

class CapsuleCollider;
class SphereCollider;
class SkinnedMeshRenderer;
class Mutex;
namespace physx
{
class PxCloth;
class PxScene;
} // namespace physx

namespace Tavlo
{
class Cloth : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Cloth, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // One per particle: the script's ClothSkinningCoefficient, 8 bytes.
    struct ClothConstrainCoefficients
    {
        float maxDistance = 3.4028235e38f;
        float collisionSphereDistance = 3.4028235e38f;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(maxDistance, "maxDistance");
            transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
        }
        static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    };
    using SpherePair = std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>>;

    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void SetEnabled(bool enabled) override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void Create();
    void Cleanup();
    void ApplyConfiguration();

    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetUseTethers(bool value);
    void SetUseGravity(bool value);
    void SetDamping(float value);
    void SetWorldAccelerationScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseContinuousCollision(bool value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(float value);
    void SetSleepThreshold(float value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    void SetWorldVelocityScale(float value);
    // Copies exactly GetCoefficients().size() entries.
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);

    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    bool GetUseTethers() const { return m_UseTethers; }
    bool GetUseGravity() const { return m_UseGravity; }
    float GetDamping() const { return m_Damping; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    float GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }

    // Collider lists by instance identifier (0 for none); SetupColliders applies them.
    std::vector<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    std::vector<SpherePair>& GetSphereColliders() { return m_SphereColliders; }
    void SetupColliders();
    void UpdateColliders();
    void UpdateNormals();

    void SetEnabledFading(bool enabled, float interpolationTime);
    void SetSuspended(bool suspended);
    void ClearTransformMotion();

    // The renderer's skinned streams, stride bytes apart, one element per mesh vertex.
    void SetUpSkinnedBuffers(void* vertices, void* normals, void* tangents, size_t stride);
    void ReadBackSkinnedBuffers();

    const dynamic_array<Vector3f>& GetVertices() const { return m_ClothVertices; }
    const dynamic_array<Vector3f>& GetNormals() const { return m_ClothNormals; }
    const AABB& GetClothBounds() const { return m_ClothBounds; }
    physx::PxCloth* GetActor() const { return m_ClothActor; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetMeshVertexCount() const { return m_MeshVertexCount; }
    const dynamic_array<Vector4f>& GetCollisionSpheres() const { return m_CollisionSpheres; }
    float GetCurrentFade() const { return m_CurrentFade; }
    float GetTargetFade() const { return m_TargetFade; }

    static Mutex& GetClothMutex();
    // The per-frame random generator's state (four words), for tests.
    static uint32_t* GetRandomState();

private:
    SkinnedMeshRenderer* FindRenderer() const;
    void ApplySuspension();
    void ThreadedCleanup();
    void ScrubFields();

    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    float m_SolverFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    std::vector<PPtr<CapsuleCollider>> m_CapsuleColliders;
    std::vector<SpherePair> m_SphereColliders;

    physx::PxCloth* m_ClothActor = nullptr;
    physx::PxScene* m_ClothScene = nullptr;
    int m_MeshInstanceID = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_MeshVertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_ClothTriangles;
    dynamic_array<Vector3f> m_ClothVertices;
    dynamic_array<Vector3f> m_ClothNormals;
    dynamic_array<int> m_SphereColliderIDs;
    // The listed colliders that SetupColliders found alive; one gone means set them up again.
    dynamic_array<int> m_LiveColliderIDs;
    dynamic_array<Vector4f> m_CollisionSpheres;
    void* m_SkinnedVertices = nullptr;
    void* m_SkinnedNormals = nullptr;
    size_t m_SkinnedStride = 0;
    float m_CurrentFade = 0.0f;
    float m_TargetFade = 1.0f;
    float m_FadeTime = 0.1f;
    int32_t m_SuspendCount = 0;
    bool m_SleepingBySuspend = false;
    bool m_WakeRequested = false;
    bool m_ResetParticles = true;
    bool m_HasFixedParticles = false;
    Vector3f m_LastRootPosition = Vector3f(0.0f, 0.0f, 0.0f);
    AABB m_ClothBounds;
    BehaviourListNode m_LateUpdateNode;
    // The renderer the cloth link was given to, by identifier: at destruction the game object may
    // be gone already.
    int m_LinkedRendererID = 0;
};
} // namespace Tavlo

#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Physics2DSettings, "Physics2DSettings", "", 19, kClassNone,
                                 &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

namespace
{
constexpr float kTuningFloor = 0.0001f;
constexpr float kTuningCap = 1000000.0f;
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// NaN fails every comparison, so it is taken to the floor as well.
float ClampTuning(float value, float cap = kTuningCap)
{
    if (!(value >= kTuningFloor))
        return kTuningFloor;
    return value > cap ? cap : value;
}

float ClampArrowScale(float value)
{
    if (!(value >= 0.1f))
        return 0.1f;
    return value > 1.0f ? 1.0f : value;
}

bool IsLayer(int layer)
{
    return layer >= 0 && layer < Physics2DSettings::kLayerCount;
}

void RecreateWorldAfterSceneDestroy()
{
    RecreatePhysicsWorld2D();
}
} // namespace

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    Reset();
}

Physics2DSettings::~Physics2DSettings()
{
}

void Physics2DSettings::InitializeClass()
{
    // The former callback-policy name is converted by the shared name-conversion table.
    GlobalCallbacks::Get().didDestroyWorld.Register(&RecreateWorldAfterSceneDestroy);
    InitializePhysicsManager2D();
}

void Physics2DSettings::CleanupClass()
{
    GlobalCallbacks::Get().didDestroyWorld.Unregister(&RecreateWorldAfterSceneDestroy);
    CleanupPhysicsManager2D();
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 192.0f / 255.0f);
    m_ColliderAsleepColor = ColorRGBAf(145.0f / 255.0f, 244.0f / 255.0f, 139.0f / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 175.0f / 255.0f);
    m_ColliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 64.0f / 255.0f);
    PushToSolver();
    b2_polygonRadius = 0.01f;
    m_LayerCollisionMatrix.assign(kLayerCount, kAllLayers);
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    m_VelocityThreshold = ClampTuning(m_VelocityThreshold);
    m_MaxLinearCorrection = ClampTuning(m_MaxLinearCorrection);
    m_MaxAngularCorrection = ClampTuning(m_MaxAngularCorrection);
    m_MaxTranslationSpeed = ClampTuning(m_MaxTranslationSpeed);
    m_MaxRotationSpeed = ClampTuning(m_MaxRotationSpeed);
    m_MinPenetrationForPenalty = ClampTuning(m_MinPenetrationForPenalty, 1.0f);
    m_BaumgarteScale = ClampTuning(m_BaumgarteScale);
    m_BaumgarteTimeOfImpactScale = ClampTuning(m_BaumgarteTimeOfImpactScale);
    m_TimeToSleep = ClampTuning(m_TimeToSleep);
    m_LinearSleepTolerance = ClampTuning(m_LinearSleepTolerance);
    m_AngularSleepTolerance = ClampTuning(m_AngularSleepTolerance);
    m_ContactArrowScale = ClampArrowScale(m_ContactArrowScale);
    CompleteLayerMatrix();
}

// Stored matrices may be short; the filter and the layer operations index rows 0..31, so missing
// rows collide with everything, as a reset matrix does. Longer ones keep their rows.
void Physics2DSettings::CompleteLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() < size_t(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    CompleteLayerMatrix();
    ApplyGravity();
    PushToSolver();
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    if (transfer.IsReading() && transfer.IsOldVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::SetVelocityIterations(int iterations)
{
    m_VelocityIterations = std::max(iterations, 1);
}

void Physics2DSettings::SetPositionIterations(int iterations)
{
    m_PositionIterations = std::max(iterations, 1);
}

#define PHYSICS2D_TUNING_SETTER(setter, field, cap)                                                                    \
    void Physics2DSettings::setter(float value)                                                                        \
    {                                                                                                                  \
        field = ClampTuning(value, cap);                                                                               \
        PushToSolver();                                                                                                \
    }
PHYSICS2D_TUNING_SETTER(SetVelocityThreshold, m_VelocityThreshold, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetMaxLinearCorrection, m_MaxLinearCorrection, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetMaxAngularCorrection, m_MaxAngularCorrection, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetMaxTranslationSpeed, m_MaxTranslationSpeed, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetMaxRotationSpeed, m_MaxRotationSpeed, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetMinPenetrationForPenalty, m_MinPenetrationForPenalty, 1.0f)
PHYSICS2D_TUNING_SETTER(SetBaumgarteScale, m_BaumgarteScale, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetBaumgarteTOIScale, m_BaumgarteTimeOfImpactScale, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetTimeToSleep, m_TimeToSleep, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetLinearSleepTolerance, m_LinearSleepTolerance, kTuningCap)
PHYSICS2D_TUNING_SETTER(SetAngularSleepTolerance, m_AngularSleepTolerance, kTuningCap)
#undef PHYSICS2D_TUNING_SETTER

void Physics2DSettings::SetContactArrowScale(float scale)
{
    m_ContactArrowScale = ClampArrowScale(scale);
}

void Physics2DSettings::PushToSolver() const
{
    b2_polygonRadius = m_MinPenetrationForPenalty;
    b2_velocityThreshold = m_VelocityThreshold;
    b2_maxLinearCorrection = m_MaxLinearCorrection;
    b2_maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians2D;
    b2_maxTranslation = m_MaxTranslationSpeed;
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    b2_maxRotation = m_MaxRotationSpeed * kDegreesToRadians2D;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = m_BaumgarteScale;
    b2_toiBaugarte = m_BaumgarteTimeOfImpactScale;
    b2_timeToSleep = m_TimeToSleep;
    b2_linearSleepTolerance = m_LinearSleepTolerance;
    b2_angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians2D;
}

void Physics2DSettings::ApplyGravity() const
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->m_gravityScale != 0.0f)
            body->WakeUp();
}

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorString(Format("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return;
    }
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ErrorString(Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if (!IsLayer(layer))
    {
        ErrorString(Format("Failed SetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return;
    }
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int layer) const
{
    if (!IsLayer(layer))
    {
        ErrorString(Format("Failed GetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1).c_str());
        return kAllLayers;
    }
    return m_LayerCollisionMatrix[layer];
}

Physics2DSettings& GetPhysics2DSettings()
{
    return static_cast<Physics2DSettings&>(GetManagerFromContext(ManagerContext::kPhysics2DSettings));
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return static_cast<Physics2DSettings*>(GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings));
}

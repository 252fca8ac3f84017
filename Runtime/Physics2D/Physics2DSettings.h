#pragma once
// The project's 2D physics settings (a global manager): gravity, the solver's iteration counts and
// tuning values, the query and callback flags and the 32-row layer collision matrix. Gravity and
// the tuning values are pushed to the solver at once; everything else is read where it is used.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class PhysicsMaterial2D;

class Physics2DSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(Physics2DSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2,
        kLayerCount = 32
    };

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    void SetVelocityIterations(int iterations);
    int GetPositionIterations() const { return m_PositionIterations; }
    void SetPositionIterations(int iterations);

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    void SetVelocityThreshold(float value);
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    void SetMaxLinearCorrection(float value);
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    void SetMaxAngularCorrection(float value);
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    void SetMaxTranslationSpeed(float value);
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    void SetMaxRotationSpeed(float value);
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    void SetMinPenetrationForPenalty(float value);
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    void SetBaumgarteScale(float value);
    float GetBaumgarteTOIScale() const { return m_BaumgarteTimeOfImpactScale; }
    void SetBaumgarteTOIScale(float value);
    float GetTimeToSleep() const { return m_TimeToSleep; }
    void SetTimeToSleep(float value);
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    void SetLinearSleepTolerance(float value);
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetAngularSleepTolerance(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool flag) { m_QueriesHitTriggers = flag; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool flag) { m_QueriesStartInColliders = flag; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetChangeStopsCallbacks(bool flag) { m_ChangeStopsCallbacks = flag; }
    const PPtr<PhysicsMaterial2D>& GetDefaultMaterial() const { return m_DefaultMaterial; }

    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool flag) { m_AlwaysShowColliders = flag; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool flag) { m_ShowColliderSleep = flag; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool flag) { m_ShowColliderContacts = flag; }
    bool GetShowColliderAABB() const { return m_ShowColliderAABB; }
    void SetShowColliderAABB(bool flag) { m_ShowColliderAABB = flag; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    void SetContactArrowScale(float scale);
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBAf& color) { m_ColliderAwakeColor = color; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBAf& color) { m_ColliderAsleepColor = color; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBAf& color) { m_ColliderContactColor = color; }
    const ColorRGBAf& GetColliderAABBColor() const { return m_ColliderAABBColor; }
    void SetColliderAABBColor(const ColorRGBAf& color) { m_ColliderAABBColor = color; }

    // Layers outside 0..31 are refused with an error.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetLayerCollisionMask(int layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int layer) const;
    size_t GetLayerCollisionMatrixRows() const { return m_LayerCollisionMatrix.size(); }

    // Writes the tuning values into the solver's globals (angles in radians, maxima squared too).
    void PushToSolver() const;
    // Sets the world's gravity; a non-zero one wakes the dynamic bodies that feel gravity.
    void ApplyGravity() const;

private:
    void CompleteLayerMatrix();

    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int m_VelocityIterations;
    int m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    bool m_ShowColliderAABB;
    float m_ContactArrowScale;
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
    ColorRGBAf m_ColliderAABBColor;
};

Physics2DSettings& GetPhysics2DSettings();
Physics2DSettings* GetPhysics2DSettingsPtr();

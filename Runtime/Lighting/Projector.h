#pragma once
// Projector: a component that projects a material onto the geometry inside its frustum, either in
// perspective (field of view and aspect ratio) or orthographic (size). Its planes and extents are
// kept usable by CheckConsistency after every change. Main thread only.
//
// Least real so far: the settings and their rules; no projection is drawn and the stored form is
// not read yet.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Material;

class Projector : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Projector, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Projector() override { ThreadedCleanup(); }

    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Reset() override;
    // Perspective: near at least 0.01, far at least near + 0.01. Orthographic: far at least 0.01
    // from near, on its side. Field of view, aspect ratio and size at least 1e-8 in magnitude.
    void CheckConsistency() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

    float m_NearClipPlane = 0.1F;
    float m_FarClipPlane = 100.0F;
    float m_FieldOfView = 60.0F;
    float m_AspectRatio = 1.0F;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0F;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;

protected:
    void ThreadedCleanup() {}
};

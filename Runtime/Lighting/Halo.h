#pragma once
// Halo: makes its game object a halo source without a light. While enabled on an active game
// object it holds an entry in the halo manager at the transform's position, with its colour, its
// radius and the layer mask of its game object. Main thread only.
//
// HaloLayer: a stored camera component with no effect on drawing.
#include <type_traits>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"

class Halo : public Behaviour
{
    TAVLO_DECLARE_OBJECT(Halo, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~Halo() override { ThreadedCleanup(); }

    static void InitializeClass();

    // Grey (128, 128, 128, 255), radius 5.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void TransformChanged();

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    // The entry in the halo manager, 0 without one.
    int GetHandle() const { return m_HaloHandle; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    // Pushes the component's state into its entry.
    void UpdateHalo();

    ColorRGBA32 m_Color = ColorRGBA32(128, 128, 128, 255);
    float m_Size = 5.0F;
    int m_HaloHandle = 0;
};

class HaloLayer : public Behaviour
{
    TAVLO_DECLARE_OBJECT(HaloLayer, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~HaloLayer() override { ThreadedCleanup(); }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
};

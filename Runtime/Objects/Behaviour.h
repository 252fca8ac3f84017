#pragma once
// Behaviour: a component with an enabled flag that takes part in the frame. It keeps "added"
// (AddToManager has run, RemoveFromManager not since) equal to: enabled, with a game object that is
// active in the hierarchy, calling AddToManager / RemoveFromManager exactly on the transitions.
// Main thread only.
#include "Runtime/Objects/Component.h"

class Behaviour : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Behaviour, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    ~Behaviour() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    // Read on other threads too (the audio mixer asks a script filter's behaviour): the flag is
    // read and written whole, without ordering.
    bool GetEnabled() const override { return __atomic_load_n(&m_Enabled, __ATOMIC_RELAXED) != 0; }
    void SetEnabled(bool value) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAdded != 0; }

    // Stored form: the component part, then m_Enabled (one byte, padded to 4).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
    }

protected:
    void ThreadedCleanup() {}

private:
    uint8_t m_Enabled = 1;
    uint8_t m_IsAdded = 0;
};

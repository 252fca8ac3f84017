#pragma once
// The procedural-material system: it renders procedural textures on its own threads, and the
// loaders wait for it before a load counts as integrated.
//
// Least real form: the system only exists once one is installed (tests do), so GetSubstanceSystemPtr
// answers null in the player. Counters may be changed from any thread.
#include <atomic>
#include <cstdint>

class SubstanceSystem
{
public:
    virtual ~SubstanceSystem() = default;
    // True while any of the three work counters is above 0.
    bool IsProcessing() const;
    // Main thread, from the preload step while the system is processing; stopping is true while the
    // preload manager stops. Nothing to advance yet.
    virtual void Update(bool stopping);

    // Incremented by every load operation's Perform.
    std::atomic<int32_t> loadCount{0};
    std::atomic<int32_t> processingCount{0};
    std::atomic<int32_t> queuedCount{0};
    std::atomic<int32_t> integrationCount{0};
};

// The system, or null when there is none.
SubstanceSystem* GetSubstanceSystemPtr();
// Installs the system (not owned); null removes it. While no load runs.
void SetSubstanceSystemPtr(SubstanceSystem* system);

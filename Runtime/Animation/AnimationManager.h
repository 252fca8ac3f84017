#pragma once
// The legacy animation manager: two lists of the Animation components that may update, one served
// in the pre-late-update phase and one in the fixed step (components that animate physics). Each
// pass updates every component listed at its start once, in list order; components may leave,
// join or move between the lists while it runs (a joiner waits for the next pass). Main thread.
class Animation;

struct AnimationList
{
    Animation* head = nullptr;
    Animation* tail = nullptr;
};

class AnimationManager
{
public:
    static void InitializeClass();
    static void CleanupClass();
    // The two player-loop slots (a host that rebuilt its player loop installs them again).
    static void InstallPlayerLoopCallbacks();
    static void RemovePlayerLoopCallbacks();

    // One pass over the list of the current phase.
    void Update();

    AnimationList& GetUpdateList() { return m_Update; }
    AnimationList& GetFixedList() { return m_Fixed; }
    static void Append(AnimationList& list, Animation& animation);
    static void Unlink(Animation& animation);

private:
    AnimationList m_Update;
    AnimationList m_Fixed;
};

AnimationManager& GetAnimationManager();
AnimationManager* GetAnimationManagerPtr();

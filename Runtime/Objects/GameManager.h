#pragma once
// Game managers: the project-wide (GlobalGameManager) and per-scene (LevelGameManager) settings and
// services, at most one current object per class, reached through the manager context.
#include "Runtime/Objects/BaseObject.h"

class GameManager : public Object
{
    TAVLO_DECLARE_OBJECT(GameManager, Object)
public:
    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~GameManager() override { ThreadedCleanup(); }

    virtual bool ShouldWriteForBuild() const { return true; }
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
    // Empties every context slot that holds this manager.
    void MainThreadCleanup() override;

protected:
    void ThreadedCleanup() {}
};

class LevelGameManager : public GameManager
{
    TAVLO_DECLARE_OBJECT(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

class GlobalGameManager : public GameManager
{
    TAVLO_DECLARE_OBJECT(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

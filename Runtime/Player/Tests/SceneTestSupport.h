#pragma once
// Per-scene manager stand-ins for three of the four level-manager slots (25-27; slot 24 holds the
// real occlusion culling settings), registered under test identifiers and bound to the slots by
// the fixture, and a fixture with the engine started that drops every scene and the objects it
// made afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Tests/Support/RuntimeStartup.h"

// What the level managers saw: "<class> Reset", "<class> Awake <mode>", "<class> SetName <name>".
std::vector<std::string>& LevelManagerEvents();

#define TEST_LEVEL_MANAGER(klass)                                                                                      \
    class klass : public LevelGameManager                                                                              \
    {                                                                                                                  \
        TAVLO_DECLARE_OBJECT(klass, LevelGameManager)                                                                  \
    public:                                                                                                            \
        klass(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}                    \
        ~klass() override { ThreadedCleanup(); }                                                                       \
        void Reset() override { LevelManagerEvents().push_back(std::string(#klass) + " Reset"); }                      \
        void AwakeFromLoad(AwakeFromLoadMode mode) override                                                            \
        {                                                                                                              \
            LevelManagerEvents().push_back(std::string(#klass) + " Awake " + std::to_string(int(mode)));               \
        }                                                                                                              \
        void SetName(const char* name) override                                                                        \
        {                                                                                                              \
            m_Name = name;                                                                                             \
            LevelManagerEvents().push_back(std::string(#klass) + " SetName " + name);                                  \
        }                                                                                                              \
        const char* GetName() const override { return m_Name.c_str(); }                                                \
        std::string m_Name;                                                                                            \
    };
TEST_LEVEL_MANAGER(TestRenderSettings)
TEST_LEVEL_MANAGER(TestLightmapSettings)
TEST_LEVEL_MANAGER(TestNavMeshSettings)
#undef TEST_LEVEL_MANAGER

class SceneTest : public RuntimeStartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A root game object with a transform, in the active scene (or none).
    GameObject& MakeRoot(const char* name);
    // A loaded scene named by its path, as a load would leave it.
    TavloScene& MakeLoadedScene(const char* path);

    static RuntimeSceneManager& Scenes() { return GetSceneManager(); }
};

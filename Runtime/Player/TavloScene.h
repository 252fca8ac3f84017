#pragma once
// TavloScene: one scene held by the player; here the share the transform hierarchy needs, the list
// of its root transforms (an intrusive list through each root's TransformSceneNode, iterated from
// the first appended). The scene manager holds the active scene. Main thread only.
#include <cstddef>
#include <vector>

#include "Runtime/Objects/Transform.h"

class TavloScene
{
public:
    TavloScene();
    ~TavloScene();
    TavloScene(const TavloScene&) = delete;
    TavloScene& operator=(const TavloScene&) = delete;

    // Appends the root unless it already is in a root list, and sets its scene.
    static void AddRootToScene(TavloScene& scene, Transform& transform);
    // Unlinks the root when it is in a list and clears its scene; the flag is not used.
    static void RemoveRootFromScene(Transform& transform, bool);
    void ClearRoots();

    bool IsEmpty() const { return m_Roots.next == &m_Roots; }
    size_t GetRootCount() const;
    // The roots in list order.
    template<class F>
    void ForEachRoot(F&& function) const
    {
        for (const TransformSceneNode* node = m_Roots.next; node != &m_Roots; node = node->next)
            function(*node->owner);
    }

private:
    TransformSceneNode m_Roots; // sentinel
};

class RuntimeSceneManager
{
public:
    TavloScene* GetActiveScene() const { return m_ActiveScene; }
    void SetActiveScene(TavloScene* scene) { m_ActiveScene = scene; }
    // The scenes being integrated on the main thread (loaded objects awake into the top one).
    void PushIntegratingScene(TavloScene* scene) { m_Integrating.push_back(scene); }
    void PopIntegratingScene()
    {
        if (!m_Integrating.empty())
            m_Integrating.pop_back();
    }
    // The top of the integration stack when it is set, else the active scene.
    TavloScene* GetSceneForLoadedRoots() const
    {
        if (!m_Integrating.empty() && m_Integrating.back() != nullptr)
            return m_Integrating.back();
        return m_ActiveScene;
    }

private:
    TavloScene* m_ActiveScene = nullptr;
    std::vector<TavloScene*> m_Integrating;
};

RuntimeSceneManager& GetSceneManager();

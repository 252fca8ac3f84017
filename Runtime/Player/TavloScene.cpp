#include "Runtime/Player/TavloScene.h"

TavloScene::TavloScene()
{
    m_Roots.previous = m_Roots.next = &m_Roots;
}

TavloScene::~TavloScene()
{
    // The roots are left as they are; only the list head goes.
    m_Roots.previous = m_Roots.next = &m_Roots;
}

void TavloScene::AddRootToScene(TavloScene& scene, Transform& transform)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
        return;
    node.owner = &transform;
    node.previous = scene.m_Roots.previous;
    node.next = &scene.m_Roots;
    scene.m_Roots.previous->next = &node;
    scene.m_Roots.previous = &node;
    transform.SetSceneInternal(&scene);
}

void TavloScene::RemoveRootFromScene(Transform& transform, bool)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = node.next = nullptr;
    }
    transform.SetSceneInternal(nullptr);
}

void TavloScene::ClearRoots()
{
    while (!IsEmpty())
        RemoveRootFromScene(*m_Roots.next->owner, false);
}

size_t TavloScene::GetRootCount() const
{
    size_t count = 0;
    for (const TransformSceneNode* node = m_Roots.next; node != &m_Roots; node = node->next)
        ++count;
    return count;
}

RuntimeSceneManager& GetSceneManager()
{
    static RuntimeSceneManager s_Manager;
    return s_Manager;
}

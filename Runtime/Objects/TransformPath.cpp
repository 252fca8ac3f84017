/*
 * Resolves "/"-separated name paths to transforms, searches subtrees by name and walks parent
 * links for paths, depth and ancestry. An absolute lookup tries the tagged and then the active
 * object list, matches the start of the path against each object's name and hands the rest to the
 * relative search, which takes one segment per call. A relative path that starts with a slash goes
 * back to the absolute lookup, so the two recurse into each other under one depth counter.
 */
#include "Runtime/Objects/TransformPath.h"

#include <cstring>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
int s_RelativeSearchDepth = 0;
const int kMaxRelativeSearchDepth = 2000;

// The destructor undoes the count, so every early return leaves the counter balanced.
struct RelativeSearchGuard
{
    RelativeSearchGuard() { ++s_RelativeSearchDepth; }
    ~RelativeSearchGuard() { --s_RelativeSearchDepth; }
};

const char* NameOf(const Transform& transform)
{
    const GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->GetName() : "";
}

// Whether name is exactly the length characters at segment.
bool SegmentIs(const char* segment, size_t length, const char* name)
{
    // strncmp gives 0 only when name has at least length characters, so name[length] can be read.
    // Segment "ab" of "ab/c" rejects the name "abc" because name[2] is 'c'.
    return strncmp(name, segment, length) == 0 && name[length] == '\0';
}
} // namespace

Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly)
{
    const RelativeSearchGuard guard;
    // The guard has counted this call already, so 2000 nested calls run and the next one gives
    // null.
    if (s_RelativeSearchDepth > kMaxRelativeSearchDepth)
        return nullptr;
    if (path[0] == '\0')
        return &transform;
    if (path[0] == '.' && path[1] == '.' && (path[2] == '\0' || path[2] == '/'))
    {
        Transform* parent = transform.GetParent();
        if (path[2] == '\0' || parent == nullptr)
            return parent;
        return FindRelativeTransformWithPath(*parent, path + 3, false);
    }
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);

    const char* slash = strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : strlen(path);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const GameObject* go = child.GetGameObjectPtr();
        if (activeOnly && (go == nullptr || !go->IsActive()))
            continue;
        if (!SegmentIs(path, length, NameOf(child)))
            continue;
        if (slash == nullptr)
            return &child;
        // A dead end under one child falls through to the next sibling of the same name.
        if (Transform* found = FindRelativeTransformWithPath(child, slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* FindActiveTransformWithPathImpl(const char* path, GameObject& gameObject, bool rooted)
{
    const char* name = gameObject.GetName();
    const size_t length = strlen(name);
    // The whole object name must be a prefix of path that stops at a slash or at the end, so a
    // name with a slash in it can match: "a/b" takes "a/b/c" and leaves "c".
    if (strncmp(path, name, length) != 0 || (path[length] != '\0' && path[length] != '/'))
        return nullptr;
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr || (rooted && transform->GetParent() != nullptr))
        return nullptr;
    // A trailing slash leaves an empty rest, so "a/" finds the same transform as "a".
    const char* rest = path[length] == '/' ? path + length + 1 : path + length;
    if (rest[0] == '\0')
        return transform;
    return FindRelativeTransformWithPath(*transform, rest, true);
}

Transform* FindActiveTransformWithPath(const char* path)
{
    const bool rooted = path[0] == '/';
    if (rooted)
        ++path;
    if (path[0] == '\0')
        return nullptr;
    GameObjectManager& manager = GetGameObjectManager();
    for (GameObjectNode* head : {&manager.m_TaggedNodes, &manager.m_ActiveNodes})
    {
        // The lists are circular: the walk ends on coming back to the head, whose owner is not
        // read.
        if (head->next == nullptr)
            continue;
        for (GameObjectNode* node = head->next; node != head; node = node->next)
            if (Transform* found = FindActiveTransformWithPathImpl(path, *node->owner, rooted))
                return found;
    }
    return nullptr;
}

std::string CalculateTransformPath(const Transform& transform, const Transform* root)
{
    std::string path;
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->GetParent())
    {
        if (path.empty())
            path = NameOf(*t);
        else
            path = std::string(NameOf(*t)) + "/" + path;
    }
    return path;
}

void AppendTransformPath(std::string& text, const char* name)
{
    if (!text.empty())
        text += '/';
    text += name;
}

Transform* FindTransformWithName(Transform* transform, const char* name)
{
    if (transform == nullptr)
        return nullptr;
    if (strcmp(NameOf(*transform), name) == 0)
        return transform;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* found = FindTransformWithName(&transform->GetChild(i), name))
            return found;
    return nullptr;
}

int GetTransformDepth(Transform& transform)
{
    int depth = 0;
    for (const Transform* t = transform.GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

bool IsChildOrSameTransform(Transform& transform, Transform& ancestor)
{
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        if (t == &ancestor)
            return true;
    return false;
}

bool IsChildOrSameTransform(Transform* transform, Transform* ancestor)
{
    return transform != nullptr && ancestor != nullptr && IsChildOrSameTransform(*transform, *ancestor);
}

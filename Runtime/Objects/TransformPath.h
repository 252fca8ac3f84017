#pragma once
// Finding transforms by name and by "/"-separated name paths, and the paths of transforms. Names are
// the game objects' names. Main thread only (the relative search's recursion counter is one for the
// process). Every lookup gives null on a mismatch.
#include <string>

class GameObject;
class Transform;

// "" is transform itself; ".." its parent and "../rest" the rest from the parent; "/..." an absolute
// path; otherwise the first segment names a child (skipping inactive ones when activeOnly; only the
// first segment is filtered) and the rest is searched from each matching child in turn. Null past
// 2000 nested searches.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly);
// An absolute path from the active game objects (tagged first); a leading "/" asks for a root.
Transform* FindActiveTransformWithPath(const char* path);
Transform* FindActiveTransformWithPathImpl(const char* path, GameObject& gameObject, bool rooted);
// The names below root down to transform, "/"-joined; empty for root itself; the full path when root
// is not an ancestor.
std::string CalculateTransformPath(const Transform& transform, const Transform* root);
void AppendTransformPath(std::string& text, const char* name);
// Pre-order search of the subtree, transform included.
Transform* FindTransformWithName(Transform* transform, const char* name);
int GetTransformDepth(Transform& transform);
bool IsChildOrSameTransform(Transform& transform, Transform& ancestor);
bool IsChildOrSameTransform(Transform* transform, Transform* ancestor);

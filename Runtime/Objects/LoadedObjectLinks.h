#pragma once
// The links between loaded game objects and their components, checked once the objects of a load
// are read and registered, before any of them is awoken: a component and its game object must name
// each other. Stored references are resolved one object at a time, so a damaged file can give a
// component that names no game object (or one of another class), a game object whose list names
// a component that names another, or a component listed twice; whatever walks the objects later
// (messages, destruction, the transform hierarchy) trusts these links. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
namespace Tavlo
{
class Type;
}

// Whether an object that is not among those checked holds its stored data: a shell made for a
// reference and not read yet names nothing, so links to it are not judged.
using IsLoadedObjectRead = bool (*)(const Object& object);

// Checks the game objects and components among loaded (other objects are skipped):
// - a game object's list keeps only the entries whose component names it back, each once;
// - a game object left without a Transform is dropped together with the components it lists;
// - a component that names no game object, or one that does not list it, is dropped; only objects
//   of the class withoutGameObject (when not null) may name none: script objects stored as assets.
// One error is logged for each game object whose list lost entries and for each dropped object.
// Dropped objects are unlinked first (from their game object, from every transform of loaded that
// names them as a child or a parent) and then destroyed; their instance identifiers are appended
// to dropped. Only objects of loaded are ever dropped.
void DropLoadedObjectsWithBrokenLinks(const dynamic_array<Object*>& loaded, IsLoadedObjectRead isRead,
                                      const Tavlo::Type* withoutGameObject, dynamic_array<int>& dropped);

// Components read apart from the game objects they name (integrated before them, or waiting in the
// loading queue) may name one that a check dropped: each of objects that is a component naming one
// of the dropped identifiers (sorted) loses its link, so nothing reads the freed game object
// through it. The game object is never read: its identifier is the one the link remembers.
void ClearComponentLinksToDropped(const dynamic_array<Object*>& objects, const dynamic_array<int>& sortedDropped);

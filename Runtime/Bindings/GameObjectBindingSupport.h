#pragma once
// What the GameObject and Component internal calls share: the fast single-component query and
// setting a tag by name.
#include "Runtime/Mono/MonoTypes.h"

class GameObject;

// Writes the first component of the type on the game object (or null) into the pointer-sized slot
// that ends at address; a missing game object writes null, then raises the null-reference
// exception for self.
void WriteFastPathResult(GameObject* gameObject, MonoObject* self, MonoObject* type, void* address);

// A null or undefined tag name is logged against self's object and changes nothing; otherwise self
// is resolved (raising when it has no game object) and its tag set.
void SetTagOrLog(MonoObject* self, MonoString* value);

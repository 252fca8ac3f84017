#pragma once
// The object model's start-up shared by the benchmark programs: the static tables, every class
// registered and numbered. Callers then run the class initialisers (and set up messages) as their
// scene needs.
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"

inline void RegisterAndNumberAllClasses()
{
    MemoryPool::StaticInitialize();
    CommonStringTable::StaticInitialize();
    EventManager::StaticInitialize();
    BaseObjectManager::StaticInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
}

// The start-up above with the class initialisers run and the message tables built, for scenes of
// game objects and components.
inline void StartObjectModelWithMessages()
{
    RegisterAndNumberAllClasses();
    MessageIdentifier::StaticInitialize(nullptr);
    MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
    TypeManager::Get().CallInitializeTypes();
    TypeManager::Get().CallPostInitializeTypes();
    MessageHandler::Get().ResolveCallbacks();
}

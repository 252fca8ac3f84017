#pragma once
// A global manager made at its defaults and set into its manager slot, for tests, harnesses and
// benchmarks that run the engine without a data folder. The caller clears the slot and destroys it.
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

template<class T>
T* ProduceManagerInSlot(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetManagerPtrInContext(slot, manager);
    return manager;
}

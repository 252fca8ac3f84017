#pragma once
// Stripped type registration. A build that leaves a core class's code out still meets the class's ID
// in serialized files; RegisterStrippedTypeInfo<T> registers the class's own record as stripped (no
// base, no factory, size -1), found by persistent ID only and never numbered, so readers resolve
// the ID to the class's name instead of an "[UNREGISTERED]" stub. One instance exists per core
// class (defined in StrippedTypeRegistration.cpp); the player itself calls none of them. Like every
// registration it runs on the main thread before TypeManager::InitializeAllTypes.

template<typename T>
void RegisterStrippedTypeInfo(int persistentTypeID, const char* name, const char* classNamespace);

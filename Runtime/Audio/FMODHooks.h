#pragma once
// The engine's hooks into the audio kit, installed before its system exists: every kit allocation
// carries an engine memory label chosen by the kind of memory ("FMODStream" for stream file and
// decode buffers, "FMODSample" for sample data, "FMODExtraDSP" for DSP output, "FMOD" for the
// rest, combinations included), aligned to 16 bytes; and every file the kit opens by name is read
// through the engine's file system (a name relative to the current directory is made absolute).
// The memory hooks are called on every kit thread; each file hook works only on its own accessor.
#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

// The label of a kind of kit memory (only its low 16 bits count).
MemLabelIdentifier FMODMemoryLabel(FMOD_MEMORY_TYPE type);
void* FMODMemoryAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void* FMODMemoryRealloc(void* block, unsigned int size, FMOD_MEMORY_TYPE type, const char* source);
void FMODMemoryFree(void* block, FMOD_MEMORY_TYPE type, const char* source);

// 0, or 43 when no accessor could be had, 23 when the file cannot be opened (nothing kept).
FMOD_RESULT FMOD_FILE_Open(const char* name, uint32_t* fileSize, void** handle);
// 0, or 19 when the close failed or there was no handle.
FMOD_RESULT FMOD_FILE_Close(void* handle);
// 33 without a handle, 19 when the read failed, 22 when fewer bytes than asked were read.
FMOD_RESULT FMOD_FILE_Read(void* handle, void* buffer, uint32_t size, uint32_t* read);
// To the position from the file's start: 33 without a handle, 19 when the seek failed.
FMOD_RESULT FMOD_FILE_Seek(void* handle, uint32_t position);

/*
 * Owns the heap-allocated GLESTexture records: a record's pointer is stored as an integer in
 * TextureIdMap, so the code here that replaces or removes an entry also has to free its record.
 */
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

GLESTexture* TextureIdMapGLES_Query(TextureID texture)
{
    if (!texture.IsValid())
        return nullptr;
    return reinterpret_cast<GLESTexture*>(TextureIdMap::QueryNativeTexture(texture));
}

GLESTexture* TextureIdMapGLES_QueryOrAlloc(TextureID texture)
{
    if (!texture.IsValid())
        return nullptr;
    if (GLESTexture* found = TextureIdMapGLES_Query(texture))
        return found;
    GLESTexture* record = TAVLO_NEW(GLESTexture, kMemGfxDevice)();
    if (!TextureIdMap::Update(texture, reinterpret_cast<intptr_t>(record)))
    {
        // The map did not take the pointer, so nothing else would ever free the record.
        TAVLO_DELETE(record, kMemGfxDevice);
        return nullptr;
    }
    return record;
}

void TextureIdMapGLES_Replace(TextureID texture, const GLESTexture& record)
{
    if (!texture.IsValid())
        return;
    // The copy is made before the old record is freed, so the argument may be the very record
    // stored under this identifier.
    GLESTexture* copy = TAVLO_NEW(GLESTexture, kMemGfxDevice)(record);
    GLESTexture* previous = TextureIdMapGLES_Query(texture);
    if (!TextureIdMap::Update(texture, reinterpret_cast<intptr_t>(copy)))
    {
        TAVLO_DELETE(copy, kMemGfxDevice);
        return;
    }
    if (previous != nullptr && previous != copy)
        TAVLO_DELETE(previous, kMemGfxDevice);
}

void TextureIdMapGLES_Remove(TextureID texture)
{
    // The pointer has to be read before the entry goes, or the record could no longer be found and
    // freed.
    GLESTexture* record = TextureIdMapGLES_Query(texture);
    TextureIdMap::Remove(texture);
    if (record != nullptr)
        TAVLO_DELETE(record, kMemGfxDevice);
}

void TextureIdMapGLES_RemoveAll()
{
    // The callback removes the entry being visited, so ForEach has to allow that during its walk.
    TextureIdMap::ForEach([](TextureID texture, intptr_t) { TextureIdMapGLES_Remove(texture); });
}

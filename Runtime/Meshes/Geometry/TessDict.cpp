/*
 * Keeps keys in the order of a caller-supplied comparison, in a circular list whose head sits
 * inside the Dict record. The head's null key stops both the backward walk of an insertion and the
 * forward walk of a search, so stored keys must not be null. Nodes come from a pool the dictionary
 * owns, while the keys are only pointed at.
 */
#include "Runtime/Meshes/Geometry/TessDict.h"

#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"
#include "Runtime/Meshes/Geometry/Tessellator.h"

Dict* dictNewDict(TESSalloc* hooks, void* context, bool (*lessOrEqual)(void* context, void* a, void* b))
{
    Dict* dict = static_cast<Dict*>(hooks->allocFn(hooks->context, sizeof(Dict)));
    if (dict == nullptr)
        return nullptr;
    dict->head.key = nullptr;
    dict->head.next = &dict->head;
    dict->head.prev = &dict->head;
    dict->context = context;
    dict->lessOrEqual = lessOrEqual;
    hooks->dictNodeBucketItems = ClampTessBucketItems(hooks->dictNodeBucketItems, 512);
    dict->nodePool = createBucketAlloc(hooks, "Dict", sizeof(DictNode), unsigned(hooks->dictNodeBucketItems));
    if (dict->nodePool == nullptr)
    {
        hooks->freeFn(hooks->context, dict);
        return nullptr;
    }
    return dict;
}

void dictDeleteDict(TESSalloc* hooks, Dict* dict)
{
    // Nodes still in the list go too, as they live in the pool's buckets.
    deleteBucketAlloc(dict->nodePool);
    hooks->freeFn(hooks->context, dict);
}

DictNode* dictInsertBefore(Dict* dict, DictNode* node, void* key)
{
    do
    {
        // Steps back before comparing, so starting at the head tries the largest key first.
        // Inserting 20 into 10, 20, 30 passes 30 and stops at 20, which puts the new node after
        // its equal.
        node = node->prev;
    } while (node->key != nullptr && !dict->lessOrEqual(dict->context, node->key, key));

    DictNode* newNode = static_cast<DictNode*>(bucketAlloc(dict->nodePool));
    if (newNode == nullptr)
        return nullptr;
    newNode->key = key;
    newNode->next = node->next;
    node->next->prev = newNode;
    newNode->prev = node;
    node->next = newNode;
    return newNode;
}

void dictDelete(Dict* dict, DictNode* node)
{
    node->next->prev = node->prev;
    node->prev->next = node->next;
    bucketFree(dict->nodePool, node);
}

DictNode* dictSearch(Dict* dict, void* key)
{
    DictNode* node = &dict->head;
    do
    {
        node = node->next;
    } while (node->key != nullptr && !dict->lessOrEqual(dict->context, key, node->key));
    return node;
}

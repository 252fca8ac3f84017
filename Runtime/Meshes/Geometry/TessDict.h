#pragma once
// The sweep's edge dictionary: a sorted doubly linked list of keys with a dummy head (key null).
struct TESSalloc;
struct BucketAlloc;

struct DictNode
{
    void* key;
    DictNode* next;
    DictNode* prev;
};

struct Dict
{
    DictNode head;
    void* context;
    BucketAlloc* nodePool;
    bool (*lessOrEqual)(void* context, void* a, void* b);
};

// Null on failure. Clamps the node bucket size in hooks (written back).
Dict* dictNewDict(TESSalloc* hooks, void* context, bool (*lessOrEqual)(void* context, void* a, void* b));
void dictDeleteDict(TESSalloc* hooks, Dict* dict);
// Inserts key at its place at or below node (searching backwards); the new node or null.
DictNode* dictInsertBefore(Dict* dict, DictNode* node, void* key);
inline DictNode* dictInsert(Dict* dict, void* key)
{
    return dictInsertBefore(dict, &dict->head, key);
}
void dictDelete(Dict* dict, DictNode* node);
// The first node whose key is at or above key; the head when none.
DictNode* dictSearch(Dict* dict, void* key);
inline DictNode* dictMin(Dict* dict)
{
    return dict->head.next;
}
inline DictNode* dictMax(Dict* dict)
{
    return dict->head.prev;
}

#pragma once
// Transient users of an asset (renderers that live for a frame) in the asset's intrusive list: the
// asset tells each of them when its bounds change and when it is destroyed, after which the user
// no longer names it. A user is in at most one list and leaves it when destroyed. Main thread.
#include <cstddef>

class AssetUserList;

class AssetUser
{
public:
    AssetUser() = default;
    AssetUser(const AssetUser&) = delete;
    AssetUser& operator=(const AssetUser&) = delete;

    // The asset is being destroyed; the user drops it.
    virtual void OnAssetDeleted() = 0;
    // The asset's bounds changed.
    virtual void OnBoundsChanged() = 0;

    // Leaves any list and joins the front of this one (nothing when already its member).
    void LinkTo(AssetUserList& list);
    void Unlink();
    bool IsLinked() const { return m_List != nullptr; }

protected:
    ~AssetUser() { Unlink(); }

private:
    friend class AssetUserList;
    AssetUserList* m_List = nullptr;
    AssetUser* m_Prev = nullptr;
    AssetUser* m_Next = nullptr;
};

class AssetUserList
{
public:
    AssetUserList() = default;
    ~AssetUserList() { Clear(); }
    AssetUserList(const AssetUserList&) = delete;
    AssetUserList& operator=(const AssetUserList&) = delete;

    void NotifyBoundsChanged();
    // Tells every user that the asset goes, then empties the list (a user may leave it meanwhile).
    void NotifyDeletedAndClear();
    void Clear();
    size_t GetCount() const;

private:
    friend class AssetUser;
    AssetUser* m_Head = nullptr;
};

inline void AssetUser::Unlink()
{
    if (m_List == nullptr)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_List->m_Head = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_List = nullptr;
    m_Prev = m_Next = nullptr;
}

inline void AssetUser::LinkTo(AssetUserList& list)
{
    if (m_List == &list)
        return;
    Unlink();
    m_List = &list;
    m_Next = list.m_Head;
    if (m_Next != nullptr)
        m_Next->m_Prev = this;
    list.m_Head = this;
}

inline void AssetUserList::NotifyBoundsChanged()
{
    for (AssetUser* user = m_Head; user != nullptr;)
    {
        AssetUser* next = user->m_Next;
        user->OnBoundsChanged();
        user = next;
    }
}

inline void AssetUserList::NotifyDeletedAndClear()
{
    while (m_Head != nullptr)
    {
        AssetUser* user = m_Head;
        user->Unlink();
        user->OnAssetDeleted();
    }
}

inline void AssetUserList::Clear()
{
    while (m_Head != nullptr)
        m_Head->Unlink();
}

inline size_t AssetUserList::GetCount() const
{
    size_t count = 0;
    for (const AssetUser* user = m_Head; user != nullptr; user = user->m_Next)
        ++count;
    return count;
}

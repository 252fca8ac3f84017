#pragma once
// ImmediatePtr<T>: a reference that holds the object's address (the direct links between game
// objects, components and transforms), stored in files exactly like a PPtr. Reading resolves the
// identifier at once with PreallocateObjectFromPersistentManager, which makes an empty shell when
// the object is not loaded yet (threaded on the loading thread of a serialized-file read).
#include "Runtime/Objects/PPtr.h"

template<typename T>
class ImmediatePtr
{
public:
    ImmediatePtr() = default;
    ImmediatePtr(T* object) : m_Target(object) {}
    ImmediatePtr& operator=(T* object)
    {
        m_Target = object;
        return *this;
    }
    T* operator->() const { return m_Target; }
    T& operator*() const { return *m_Target; }
    operator T*() const { return m_Target; }
    T* GetTarget() const { return m_Target; }
    int GetInstanceID() const
    {
        return m_Target != nullptr ? static_cast<const Object*>(m_Target)->GetInstanceID() : 0;
    }

    static const char* GetTypeString() { return GetPPtrTypeString<T>(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int instanceID = GetInstanceID();
        if constexpr (PPtrDetail::IsRemapTransfer<TransferFunction>)
        {
            transfer.TransferInstanceID(instanceID);
            if (transfer.IsReadingPPtr())
                m_Target = Resolve(instanceID, false);
        }
        else
        {
            TransferPPtrInstanceID(instanceID, transfer);
            if (transfer.IsReading())
                m_Target = Resolve(instanceID, transfer.NeedsInstanceIDRemapping()
                                                   && transfer.HasFlags(kTransferLoadingThread));
        }
    }

private:
    // An object of another class reads as null.
    static T* Resolve(int instanceID, bool threaded)
    {
        return dynamic_pptr_cast<T>(PreallocateObjectFromPersistentManager(instanceID, threaded));
    }

    T* m_Target = nullptr;
};

template<class T>
struct MinimumStreamedSize<ImmediatePtr<T>>
{
    static constexpr size_t value = 12;
};

/*
 * Mirrors a halo component into the halo manager, which is given its position, colour, size and
 * layer bit. AddToManager obtains a handle and RemoveFromManager gives it back; in between,
 * setters, transform messages and reloading push the full state again through UpdateHalo. A handle
 * of 0 means not listed, and those paths then only keep the component's own values. HaloLayer is
 * merely registered here.
 */
#include "Runtime/Lighting/Halo.h"

#include <type_traits>

#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryWrite.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Halo, "Halo", "", 122, kClassNone, &Halo::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Halo)
TAVLO_IMPLEMENT_CLASS(HaloLayer, "HaloLayer", "", 125, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

namespace
{
// The cast relies on the callback being registered for the Halo type alone.
void OnHaloTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->TransformChanged();
}

// Whether the transfer hands over (or takes) multi-byte values in the opposite byte order.
template<class TransferFunction>
bool SwapsHaloColorBytes(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                  std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        return transfer.ConvertEndianess();
    else
        return false;
}

// "ColorRGBA" version 2: one "rgba" word whose four bytes are red, green, blue, alpha in that order
// whatever the file's byte order, so a swapping transfer swaps it back.
struct StoredHaloColor
{
    // A reference to the halo's own colour, so reading through this temporary wrapper changes the
    // component directly.
    ColorRGBA32& color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = color.GetPacked();
        // Swapping first cancels the swap made by the transfer: 0x11223344 is handed over as
        // 0x44332211 and written as the bytes of 0x11223344.
        if (SwapsHaloColorBytes(transfer))
            rgba = __builtin_bswap32(rgba);
        transfer.Transfer(rgba, "rgba");
        // Undoes the swap after a read. It also restores the old colour if the transfer left rgba
        // untouched; when writing, only the local copy changes.
        if (SwapsHaloColorBytes(transfer))
            rgba = __builtin_bswap32(rgba);
        if (transfer.IsReading())
            color.SetPacked(rgba);
    }
};
} // namespace

void Halo::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register it later.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Halo>(), MessageIdentifier::kTransformChanged,
                                                      &OnHaloTransformChanged, GetBuiltinTypeRecord("int"));
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredHaloColor color{m_Color};
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

void Halo::Reset()
{
    Behaviour::Reset();
    // Only the fields change here; UpdateHalo is not called for a listed halo.
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0F;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // The persistent manager's pass for loaded objects was just added with its stored state.
    if ((int(mode) & 1) == 0 && m_HaloHandle != 0)
        UpdateHalo();
}

void Halo::UpdateHalo()
{
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* go = GetGameObjectPtr();
    if (manager == nullptr || go == nullptr)
        return;
    const Transform* transform = go->QueryComponentTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
    // The layer becomes a one-bit mask, layer 5 giving 32. Without a transform the halo sits at
    // the origin.
    manager->UpdateHalo(m_HaloHandle, position, m_Color, m_Size, 1u << (go->GetLayer() & 31u));
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManagerPtr();
    if (manager == nullptr)
        return;
    // The handle must be stored before UpdateHalo, which passes it to the manager.
    m_HaloHandle = manager->AddHalo();
    UpdateHalo();
}

void Halo::RemoveFromManager()
{
    if (m_HaloHandle != 0)
        if (HaloManager* manager = GetHaloManagerPtr())
            manager->DeleteHalo(m_HaloHandle);
    // Cleared even when the manager is already gone, so a second removal does nothing and later
    // setters stop pushing.
    m_HaloHandle = 0;
}

void Halo::TransformChanged()
{
    // A transform can move while the halo is not listed; AddToManager reads the position afresh,
    // so nothing is lost.
    if (m_HaloHandle != 0)
        UpdateHalo();
}

void Halo::SetColor(ColorRGBA32 color)
{
    // Stored whether listed or not; an unlisted halo hands its colour over at the next
    // AddToManager.
    m_Color = color;
    if (m_HaloHandle != 0)
        UpdateHalo();
}

void Halo::SetSize(float size)
{
    // The size is taken as given, with no clamping, and follows the same path as the colour.
    m_Size = size;
    if (m_HaloHandle != 0)
        UpdateHalo();
}

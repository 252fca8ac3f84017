// A GUI skin as the data folder stores it (the engine assembly's skin class, its font and its
// styles): the input is a form byte (streamed in either byte order, or safely through the class's
// own layout or a stored one that follows), then the skin's bytes. What was read is then used as
// a game uses a skin: every style measures and draws text and image content, lays out a text field's
// cursor, selection and composition underline, and the skin is written out again.
#include <cstring>
#include <functional>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Tests/FixedPitchText.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/Serialization/SerializationCommandQueue.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Fuzz/FuzzGUISkinSeeds.h"
#include "Tests/Fuzz/FuzzGUIStyleStateSeeds.h"
#include "Tests/Fuzz/FuzzRecord.h"
#include "Tests/Fuzz/FuzzScripting.h"

namespace
{
// Start prepares the runtime and the shared class, style offsets and image once; each run then
// makes a skin, fills it from the input in the chosen form, uses its styles and writes it back.
// TransferScriptingObject does the reading, the writing and the layout generation, so all three
// follow the same class. The skin is a managed object held by native code, so a GC handle pins
// down its lifetime around that work. WriteSeeds goes the other way, writing skins out and putting
// the form byte in front.
FixedPitchText s_Text;
MonoClass* s_Skin = nullptr;
std::vector<int32_t> s_StyleOffsets;
Texture2D* s_Image = nullptr;

void Start()
{
    fuzz::StartScriptingWithFixture();
    RegisterModuleICalls_IMGUI();
    InitializeModule_IMGUI();
    TextRendering::SetITextRendering(&s_Text);
    GUIStyle::SetDrawTextureFunction([](const Rectf&, Texture*, const RectOffset&, ColorRGBA32) {});
    s_Skin = scripting_class_from_name(GetEngineImage(), "TavloEngine", "GUISkin");
    MonoClass* style = scripting_class_from_name(GetEngineImage(), "TavloEngine", "GUIStyle");
    if (s_Skin == nullptr || style == nullptr)
        abort();
    // A field the class lacks is skipped, but at least one must be found, or no style would ever
    // be used.
    for (const char* name : {"box", "label", "textField", "button", "toggle", "window", "horizontalScrollbar",
                             "horizontalScrollbarThumb", "verticalScrollbar", "verticalScrollbarThumb", "scrollView"})
        if (MonoClassField* field = scripting_class_get_field_from_name(s_Skin, name))
            s_StyleOffsets.push_back(scripting_field_get_offset(field));
    if (s_StyleOffsets.empty())
        abort();
    s_Image = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_Image->Reset();
    if (!s_Image->InitTexture(16, 8, kTexFormatAlpha8, 0, 1, 1))
        abort();
}

// The skin's native styles (null for a field that holds none).
std::vector<GUIStyle*> StylesOf(MonoObject* skin)
{
    std::vector<GUIStyle*> styles;
    for (int32_t offset : s_StyleOffsets)
    {
        MonoObject* wrapper = nullptr;
        // The offsets count from the start of the managed object, so the reference is copied
        // straight out of its memory.
        std::memcpy(&wrapper, reinterpret_cast<const char*>(skin) + offset, sizeof(wrapper));
        styles.push_back(wrapper != nullptr ? GetNativeValue<GUIStyle>(wrapper) : nullptr);
    }
    return styles;
}

// Runs the skin through a transfer that records fields instead of data. The root is opened under
// the same two names the safe reader asks for in LLVMFuzzerTestOneInput, so they have to stay
// equal.
TypeTree LayoutOf(MonoObject* skin)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, nullptr, 0);
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferScriptingObject(transfer, skin, s_Skin, nullptr);
    transfer.EndTransfer();
    return tree;
}

fuzz::Bytes Write(MonoObject* skin)
{
    MemoryBlockWriter cacher(256);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    TransferScriptingObject(writer, skin, s_Skin, nullptr);
    // The writer is cached, so it has to be completed before the bytes are collected.
    writer.GetCachedWriter().CompleteWriting();
    return cacher.Bytes();
}

// The template argument fixes the byte order. No layout accompanies this form, so the bytes are
// taken in the order of the class's own fields.
template<bool swap>
void ReadStreamed(MonoObject* skin, const fuzz::Bytes& bytes)
{
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<swap> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    TransferScriptingObject(reader, skin, s_Skin, nullptr);
    reader.GetCachedReader().End();
}

// What a game does with its skin's styles.
void UseStyle(const GUIStyle& style)
{
    GUIState& state = GetGUIState();
    GUIContent text;
    // The line break makes two lines of five characters in all: index 4, used for the cursor
    // below, lies on the second line between c and d.
    text.m_Text = u"ab\ncd";
    GUIContent both = text;
    both.m_Image = s_Image->GetInstanceID();
    const Rectf rect(10.0F, 10.0F, 100.0F, 40.0F);
    for (GUIContent* content : {&text, &both})
    {
        style.CalcSize(*content);
        style.CalcSizeWithConstraints(*content, Vector2f(50.0F, 20.0F));
        style.CalcHeight(*content, 60.0F);
        float minWidth = 0.0F, maxWidth = 0.0F;
        style.CalcMinMaxWidth(*content, &minWidth, &maxWidth);
        style.Draw(state, rect, *content, true, true, true, true);
        style.Draw(state, rect, *content, 1, false);
    }
    style.GetLineHeight();
    style.GetNumCharactersThatFitWithinWidth(text.m_Text, 25.0F);
    style.GetCursorPixelPosition(rect, text, 4);
    style.GetCursorStringIndex(rect, text, Vector2f(30.0F, 30.0F));
    const ColorRGBAf cursor(0.0F, 0.0F, 0.0F, 1.0F), selection(0.2F, 0.4F, 0.9F, 0.6F);
    for (bool composition : {false, true})
        style.DrawWithTextSelection(state, rect, text, false, false, false, true, composition, 1, 4, cursor, selection);
}

MonoObject* NewSkin()
{
    // The class's constructor would make a native object; the reader fills the fields it reads.
    return scripting_object_new(s_Skin);
}

void WriteSeeds(const std::string& folder)
{
    // LLVMFuzzerInitialize handles seed writing before its own call to Start, so the runtime has
    // to be brought up here.
    Start();
    MonoObject* skin = NewSkin();
    const ScriptingGCHandle handle = scripting_gchandle_new(skin);
    const fuzz::Bytes plain = Write(skin);
    const fuzz::Bytes layout = fuzz::StoredLayout(LayoutOf(skin));
    for (uint8_t form = 0; form < fuzz::kRecordFormCount; ++form)
    {
        // A seed is the form byte, then the layout for the stored-layout form alone, then the
        // skin's bytes, in the order LLVMFuzzerTestOneInput consumes them.
        fuzz::Bytes seed{form};
        if (form == fuzz::kRecordSafeStoredLayout)
            fuzz::Append(seed, layout);
        fuzz::Append(seed, plain);
        fuzz::WriteSeed(folder, "plain-form" + std::to_string(form), seed);
    }
    // The same skin serves every seed. Reading the plain bytes again first undoes the previous
    // spoiling, so each seed carries one kind of damage.
    const auto writeSpoilt = [&](const std::string& name, const std::function<void(GUIStyle&)>& spoil)
    {
        ReadStreamed<false>(skin, plain); // every field gets a style
        for (GUIStyle* style : StylesOf(skin))
            if (style != nullptr)
                spoil(*style);
        const fuzz::Bytes bytes = Write(skin);
        for (uint8_t form : {uint8_t(fuzz::kRecordStreamed), uint8_t(fuzz::kRecordSafeStoredLayout)})
        {
            fuzz::Bytes seed{form};
            if (form == fuzz::kRecordSafeStoredLayout)
                fuzz::Append(seed, layout);
            fuzz::Append(seed, bytes);
            fuzz::WriteSeed(folder, name + "-form" + std::to_string(form), seed);
        }
    };
    for (const fuzz::GUISkinSeed& spoilt : fuzz::kGUISkinSeeds)
        writeSpoilt(spoilt.name, spoilt.spoil);
    // The image is made in the same order on every start, so its identifier holds on replay.
    const int32_t image = s_Image->GetInstanceID();
    // These functions also take the image's identifier, so a lambda adapts them to the
    // one-argument form writeSpoilt expects.
    for (const fuzz::GUIStyleStateSeed& spoilt : fuzz::kGUIStyleStateSeeds)
        writeSpoilt(spoilt.name, [&](GUIStyle& style) { spoilt.spoil(style, image); });
    scripting_gchandle_free(handle);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    // The modulo maps any first byte to a valid form.
    const uint8_t form = input.Byte() % fuzz::kRecordFormCount;
    MonoObject* skin = NewSkin();
    if (skin == nullptr)
        return 0;
    // The handle keeps the collector from freeing the skin while only native code refers to it;
    // each path after this point reaches the matching free.
    const ScriptingGCHandle handle = scripting_gchandle_new(skin);
    TypeTree tree(kMemTypeTree);
    bool layoutRead = true;
    if (form == fuzz::kRecordSafeOwnLayout)
        tree = LayoutOf(skin);
    if (form == fuzz::kRecordSafeStoredLayout)
    {
        const uint8_t* cursor = input.Cursor();
        // ReadTypeTree moves the cursor past the layout, and the input is then set to it so that
        // the skin's bytes start right behind. A layout that cannot be read skips reading and use,
        // but not the freeing of the handle.
        layoutRead = ReadTypeTree(tree, cursor, input.End(), int(kSerializedFileCurrentVersion), false);
        input.SetCursor(cursor);
    }
    if (layoutRead)
    {
        const fuzz::Bytes rest(input.Cursor(), input.End());
        if (form == fuzz::kRecordStreamed)
            ReadStreamed<false>(skin, rest);
        else if (form == fuzz::kRecordStreamedSwapped)
            ReadStreamed<true>(skin, rest);
        else
        {
            BlockedBytes blocks(rest);
            SafeBinaryRead reader;
            // The tree describes how the bytes are stored, so the reader can match them to the
            // class's fields even where the two differ.
            reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
                .InitRead(blocks.Cacher(), 0, blocks.Length());
            // The fields are read only if the root was opened, and EndTransfer pairs with that
            // success alone.
            if (reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true) != 0)
            {
                TransferScriptingObject(reader, skin, s_Skin, nullptr);
                reader.EndTransfer();
            }
        }
        for (GUIStyle* style : StylesOf(skin))
            if (style != nullptr)
                UseStyle(*style);
        // The bytes are discarded: the call is there to run the writer over whatever values the
        // input left in the skin.
        Write(skin);
    }
    scripting_gchandle_free(handle);
    return 0;
}

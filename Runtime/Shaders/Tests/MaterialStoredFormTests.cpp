/*
 * Checks how materials and their property sheets are stored and read back. Expected streams are
 * built by hand with StoredBytes and compared with what WriteStreamed gives, and hand-built or
 * altered bytes are fed to both the streamed reader and the safe reader, the latter with a stored
 * layout taken from a well-formed object. Materials made through NewMaterial belong to the
 * fixture, which destroys them in TearDown. The last test uses no material: it drives a
 * SavedPropertyMap and a std::map through the same pseudo-random steps and compares them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TavloPropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderStreamTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using Lumivex::FastPropertyName;

// Little-endian stream values, laid out as the streamed writer lays them.
struct StoredBytes
{
    std::vector<uint8_t> bytes;

    // Appends four bytes and returns the object, so a chain of calls reads in stream order. The
    // old size is kept as an index because resize may move the buffer; a pointer taken before it
    // could dangle.
    StoredBytes& Int(int32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    StoredBytes& Long(int64_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 8);
        memcpy(bytes.data() + at, &value, 8);
        return *this;
    }
    // Passes the bit pattern on through Int. Handing the float itself to Int would convert it, so
    // that 0.25f would be stored as 0.
    StoredBytes& Float(float value)
    {
        int32_t bits;
        memcpy(&bits, &value, 4);
        return Int(bits);
    }
    // Writes the length without padding, then the characters, then zeros up to a multiple of four.
    // "SFTag" takes 4 + 5 = 9 bytes and gets three zeros, 12 in all; an empty text is just its
    // zero length. The padding is measured on the whole buffer, which works because all the other
    // appends are multiples of four too.
    StoredBytes& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// Reads unswapped bytes into any type with a Transfer method. What the value held before is left
// in place up to the read, so tests can put stale entries in it and check that they go.
template<class T>
void StreamedReadSaved(T& value, const std::vector<uint8_t>& bytes)
{
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    value.Transfer(reader);
}

// Compares exactly, with no tolerance for floats: a stored value has to come back bit for bit, not
// merely close.
bool SameSheet(const TavloPropertySheet& a, const TavloPropertySheet& b)
{
    return a.m_TexEnvs == b.m_TexEnvs && a.m_Floats == b.m_Floats && a.m_Colors == b.m_Colors;
}

class MaterialStoredFormTest : public LogCaptureTest
{
protected:
    // Produces, resets and names a material, then hands it to the fixture's list. Callers must not
    // destroy the result themselves, or TearDown would destroy it a second time.
    Material* NewMaterial(const char* name)
    {
        Material* material =
            static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        material->SetName(name);
        m_Materials.push_back(material);
        return material;
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroySingleObject(material);
    }
    std::vector<Material*> m_Materials;
};

TEST_F(MaterialStoredFormTest, SavedPropertiesAreWrittenSortedByNameWhateverTheirIds)
{
    // Registered in reverse name order, so ascending ids and ascending names disagree: names no other
    // test registers first, whatever order the tests run in.
    const FastPropertyName zeta("_SFSortZeta"), mid("_SFSortMid"), alpha("_SFSortAlpha");
    // Holds the premise of the test: should the ids ever ascend with the names, sorting by id
    // would give the same bytes and the comparison below would prove nothing.
    ASSERT_LT(zeta.index, alpha.index);
    TavloPropertySheet sheet;
    // Added as zeta, alpha, mid, which is neither name order nor its reverse, so insertion order
    // can't pass for sorting either.
    sheet.m_Floats[zeta] = 3.0f;
    sheet.m_Floats[alpha] = 1.0f;
    sheet.m_Floats[mid] = 2.0f;
    sheet.m_Colors[zeta] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    sheet.m_Colors[alpha] = ColorRGBAf(0.5f, 0.6f, 0.7f, 0.8f);
    TavloPropertySheet::TavloTexEnv texEnv;
    texEnv.m_Scale = Vector2f(2.0f, 3.0f);
    texEnv.m_Offset = Vector2f(0.25f, 0.5f);
    sheet.m_TexEnvs[mid] = texEnv;
    sheet.m_TexEnvs[alpha] = TavloPropertySheet::TavloTexEnv();

    StoredBytes expected;
    // Each map is its count followed by its elements. The alpha entry is a default texture
    // environment: Int 0 and Long 0, then scale 1, 1 and offset 0, 0. The mid entry differs only
    // in scale and offset.
    expected.Int(2).Text("_SFSortAlpha").Int(0).Long(0).Float(1).Float(1).Float(0).Float(0);
    expected.Text("_SFSortMid").Int(0).Long(0).Float(2).Float(3).Float(0.25f).Float(0.5f);
    expected.Int(3).Text("_SFSortAlpha").Float(1).Text("_SFSortMid").Float(2).Text("_SFSortZeta").Float(3);
    expected.Int(2).Text("_SFSortAlpha").Float(0.5f).Float(0.6f).Float(0.7f).Float(0.8f);
    expected.Text("_SFSortZeta").Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);
    EXPECT_EQ(expected.bytes, WriteStreamed<false>(sheet));

    // Every reader gives the same sheet back; the safe reader through the stored layout.
    TavloPropertySheet streamed, swapped, safe;
    StreamedReadSaved(streamed, expected.bytes);
    EXPECT_TRUE(SameSheet(sheet, streamed));
    // The swapped reader needs bytes from the swapped writer; the expected bytes above are in the
    // other order and would give it wrong counts.
    ReadStreamedInto<true>(swapped, WriteStreamed<true>(sheet));
    EXPECT_TRUE(SameSheet(sheet, swapped));
    SafeReadAs(sheet, safe);
    EXPECT_TRUE(SameSheet(sheet, safe));
}

TEST_F(MaterialStoredFormTest, ReadingReplacesTheMapsAndARepeatedNameKeepsTheFirst)
{
    const FastPropertyName gloss("_SFGloss");
    StoredBytes stored;
    // No textures, then three floats of which two share a name. Keeping the last would give 0.75
    // for _SFGloss, keeping both would give three entries; the right result is two entries with
    // 0.25.
    stored.Int(0).Int(3).Text("_SFGloss").Float(0.25f).Text("_SFOther").Float(1).Text("_SFGloss").Float(0.75f);
    stored.Int(0);

    TavloPropertySheet sheet;
    sheet.m_Colors[gloss] = ColorRGBAf(1, 1, 1, 1); // gone after the read
    StreamedReadSaved(sheet, stored.bytes);
    // The size is checked before the look-up by [], which could itself add a missing name and hide
    // that it was absent.
    ASSERT_EQ(2u, sheet.m_Floats.size());
    EXPECT_EQ(0.25f, sheet.m_Floats[gloss]);
    EXPECT_TRUE(sheet.m_Colors.empty());

    // The safe reader keeps the first as well.
    TavloPropertySheet laidOut;
    // This sheet only supplies the layout. Its 0.0f must not show up in the result, whose values
    // come from the stored bytes.
    laidOut.m_Floats[gloss] = 0.0f;
    BlockedBytes blocks(stored.bytes);
    SafeBinaryRead reader;
    TavloPropertySheet fromStored;
    SafeReadInto(fromStored, blocks, StoredLayoutOf(laidOut), kNoTransferInstructionFlags, reader);
    ASSERT_EQ(2u, fromStored.m_Floats.size());
    EXPECT_EQ(0.25f, fromStored.m_Floats[gloss]);
}

// A stored layout whose elements hold only their names.
struct NameOnlyField
{
    TavloStr name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
    }
};
// Stands in for a map element but transfers only "first", so the value that a real element carries
// after its name is absent from the layout as well as from the data.
struct NameOnlyPair
{
    NameOnlyField first;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
    }
};
struct NameOnlyMap
{
    std::vector<NameOnlyPair> elements;
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(elements, kNoTransferFlags);
    }
};
// Keeps the type string, the field names and the order of textures, floats and colours of a real
// sheet, so that the elements' missing values are the only difference the safe reader meets.
struct NameOnlyStoredSheet
{
    NameOnlyMap texEnvs, floats, colors;
    static const char* GetTypeString() { return "TavloPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
};

// A stored "m_Colors" element without its colour read into an unset scratch colour.
TEST_F(MaterialStoredFormTest, ElementsWithoutTheirValueReadTheScratchValueFromZero)
{
    NameOnlyStoredSheet stored;
    // Two elements in a map also show whether anything is carried over from one element to the
    // next.
    stored.floats.elements = {NameOnlyPair{NameOnlyField{"_SFF1"}}, NameOnlyPair{NameOnlyField{"_SFF2"}}};
    stored.colors.elements = {NameOnlyPair{NameOnlyField{"_SFC1"}}, NameOnlyPair{NameOnlyField{"_SFC2"}}};
    stored.texEnvs.elements = {NameOnlyPair{NameOnlyField{"_SFT1"}}};

    TavloPropertySheet sheet;
    // A name that is also in the stored data, with a value other than zero. Finding 9 afterwards
    // would mean that the old entry had leaked into the new one.
    sheet.m_Floats[FastPropertyName("_SFF1")] = 9.0f;
    SafeReadAs(stored, sheet);
    ASSERT_EQ(2u, sheet.m_Colors.size());
    for (const auto& entry : sheet.m_Colors)
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), entry.second) << entry.first.GetName();
    ASSERT_EQ(2u, sheet.m_Floats.size());
    for (const auto& entry : sheet.m_Floats)
        EXPECT_EQ(0.0f, entry.second) << entry.first.GetName();
    ASSERT_EQ(1u, sheet.m_TexEnvs.size());
    // A texture environment without stored values comes out as its default, whose scale is 1, 1 as
    // the sorted-write test shows, rather than as all zeros.
    EXPECT_TRUE(sheet.m_TexEnvs.begin()->second == TavloPropertySheet::TavloTexEnv());
}

TEST_F(MaterialStoredFormTest, LyingCountsAndLengthsAreRefusedWithoutReadingPastTheData)
{
    struct Case
    {
        const char* what;
        StoredBytes bytes;
    } cases[] = {
        {"a texture count far past the data", StoredBytes().Int(0x7FFFFFFF).Text("_SFAlpha")},
        {"a negative float count", StoredBytes().Int(0).Int(-5).Int(0)},
        {"a name longer than the data", StoredBytes().Int(0).Int(1).Int(0x40000000).Float(1).Int(0)},
        {"a colour element cut short", StoredBytes().Int(0).Int(0).Int(1).Text("_SFAlpha").Float(1)},
    };
    for (Case& c : cases)
    {
        TavloPropertySheet streamed;
        StreamedReadSaved(streamed, c.bytes.bytes);
        // One entry is tolerated because an element that runs out of data midway may or may not be
        // kept; the test settles only that no further ones are made up.
        EXPECT_LE(streamed.m_TexEnvs.size() + streamed.m_Floats.size() + streamed.m_Colors.size(), 1u) << c.what;

        // A well-formed layout with an entry in each map, so that for the safe reader too the lie
        // is in the data alone.
        TavloPropertySheet layout;
        layout.m_TexEnvs[FastPropertyName("_SFAlpha")] = TavloPropertySheet::TavloTexEnv();
        layout.m_Floats[FastPropertyName("_SFAlpha")] = 0.0f;
        layout.m_Colors[FastPropertyName("_SFAlpha")] = ColorRGBAf();
        BlockedBytes blocks(c.bytes.bytes);
        SafeBinaryRead reader;
        TavloPropertySheet safe;
        SafeReadInto(safe, blocks, StoredLayoutOf(layout), kNoTransferInstructionFlags, reader);
        EXPECT_LE(safe.m_TexEnvs.size() + safe.m_Floats.size() + safe.m_Colors.size(), 1u) << c.what;
    }
}

TEST_F(MaterialStoredFormTest, AMaterialIsStoredFieldByFieldAndItsTagsSurviveEvenEmpty)
{
    Material* material = NewMaterial("SF Material");
    material->SetShaderKeywords(TavloStr("SF_B SF_A"));
    material->SetCustomRenderQueue(3000);
    material->SetGlobalIlluminationFlags(2);
    material->SetOverrideTag("SFTag", "SFValue");
    // Set through ids rather than text. An override with an empty value is still an entry,
    // distinct from a tag without an override, for which GetOverrideTag gives -1.
    material->SetOverrideTag(shadertag::GetShaderTagID("SFEmpty"), shadertag::GetShaderTagID(""));
    material->GetWritableSavedProperties().m_Floats[FastPropertyName("_SFGloss")] = 0.5f;

    const std::vector<uint8_t> bytes = WriteStreamed<false>(*material);
    StoredBytes expected;
    // The keywords are taken from the material instead of being spelled out, so the check doesn't
    // depend on the order in which it keeps "SF_B SF_A".
    expected.Text("SF Material").Int(0).Long(0).Text(material->GetShaderKeywords().c_str()).Int(2).Int(3000);
    // SFEmpty comes first although it was set second: tags too are written by name, not in the
    // order they were set.
    expected.Int(2).Text("SFEmpty").Text("").Text("SFTag").Text("SFValue");
    expected.Int(0).Int(1).Text("_SFGloss").Float(0.5f).Int(0);
    EXPECT_EQ(expected.bytes, bytes);

    Material* back = NewMaterial("");
    // Absent from the stored bytes, so it must be gone after the read: the tag map is replaced,
    // not merged.
    back->SetOverrideTag("SFStale", "gone");
    StreamedReadSaved(*back, bytes);
    EXPECT_STREQ("SF Material", back->GetName());
    EXPECT_EQ(3000, back->GetCustomRenderQueue());
    EXPECT_EQ(2u, back->GetGlobalIlluminationFlags());
    EXPECT_EQ(material->GetShaderKeywords(), back->GetShaderKeywords());
    EXPECT_EQ(shadertag::GetShaderTagID(""), back->GetOverrideTag(shadertag::GetShaderTagID("SFEmpty")));
    EXPECT_EQ(shadertag::GetShaderTagID("SFValue"), back->GetOverrideTag(shadertag::GetShaderTagID("SFTag")));
    EXPECT_EQ(-1, back->GetOverrideTag(shadertag::GetShaderTagID("SFStale")));
    // Writing the copy again also covers what the getters above don't look at, such as the saved
    // _SFGloss value.
    EXPECT_EQ(bytes, WriteStreamed<false>(*back));
}

// The stored layout of an older material: everything but the tag map.
struct StoredWithoutTags
{
    core::string name = "SF Old";
    PPtr<Shader> shader;
    TavloStr keywords = "";
    uint32_t flags = 1;
    int32_t queue = 2450;
    TavloPropertySheet saved;
    static const char* GetTypeString() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(shader, "m_Shader");
        transfer.Transfer(keywords, "m_ShaderKeywords");
        // The stored name differs from the accessor's: this field is what
        // GetGlobalIlluminationFlags returns after the read.
        transfer.Transfer(flags, "m_LightmapFlags");
        transfer.Transfer(queue, "m_CustomRenderQueue");
        transfer.Transfer(saved, "m_SavedProperties");
    }
};

TEST_F(MaterialStoredFormTest, AStoredMaterialWithoutATagMapHasNoOverrides)
{
    StoredWithoutTags stored;
    stored.saved.m_Colors[FastPropertyName("_SFTint")] = ColorRGBAf(1, 0, 0, 1);
    Material* material = NewMaterial("");
    // Set before the read so that the test can tell a cleared tag map from one left untouched
    // because the layout doesn't mention it.
    material->SetOverrideTag("SFTag", "SFValue");
    SafeReadAs(stored, *material);
    EXPECT_STREQ("SF Old", material->GetName());
    EXPECT_EQ(2450, material->GetCustomRenderQueue());
    EXPECT_EQ(1u, material->GetGlobalIlluminationFlags());
    EXPECT_EQ(-1, material->GetOverrideTag(shadertag::GetShaderTagID("SFTag")));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), material->GetSavedProperties().m_Colors.at(FastPropertyName("_SFTint")));
}
// Every count and length of a stored material lies in turn: neither reader sizes anything from a
// lie, so both finish inside a small address-space ceiling with nothing longer than the bytes.
TEST_F(MaterialStoredFormTest, AMaterialsLyingCountsAndLengthsReserveNothingUnderACeiling)
{
    Material* source = NewMaterial("SF Lies");
    source->SetShaderKeywords(TavloStr("SF_LIE"));
    source->SetOverrideTag("SFTag", "SFValue");
    TavloPropertySheet& saved = source->GetWritableSavedProperties();
    // One entry in each map, so that every map's count and the name length of an element lie
    // somewhere in the stream.
    saved.m_TexEnvs[FastPropertyName("_SFMain")] = TavloPropertySheet::TavloTexEnv();
    saved.m_Floats[FastPropertyName("_SFGloss")] = 0.5f;
    saved.m_Colors[FastPropertyName("_SFTint")] = ColorRGBAf(1, 0, 0, 1);
    const std::vector<uint8_t> good = WriteStreamed<false>(*source);
    const TypeTree tree = StoredLayoutOf(*source);

    // The writer's layout, noting where each count and length lies.
    StoredBytes layout;
    std::vector<size_t> at;
    // Notes the offset of whatever is appended next, so it has to be called right before a count
    // or a text, whose first four bytes are its length.
    const auto mark = [&] { at.push_back(layout.bytes.size()); };
    mark();
    layout.Text("SF Lies").Int(0).Long(0);
    mark();
    layout.Text(source->GetShaderKeywords().c_str());
    layout.Int(int32_t(source->GetGlobalIlluminationFlags())).Int(source->GetCustomRenderQueue());
    mark();
    layout.Int(1);
    mark();
    layout.Text("SFTag");
    mark();
    layout.Text("SFValue");
    mark();
    layout.Int(1);
    mark();
    layout.Text("_SFMain").Int(0).Long(0).Float(1).Float(1).Float(0).Float(0);
    mark();
    layout.Int(1);
    mark();
    layout.Text("_SFGloss").Float(0.5f);
    mark();
    layout.Int(1);
    mark();
    layout.Text("_SFTint").Float(1).Float(0).Float(0).Float(1);
    // Proves the noted offsets. If the hand-made layout drifted from the writer's, the lies would
    // land on other fields and the test would pass without testing counts.
    ASSERT_EQ(layout.bytes, good);

    // As byte lengths, 0x40000000 is 1 GiB, sixteen times the 64 MiB ceiling below, so a reader
    // that reserved what it was told would hit the ceiling.
    const int32_t lies[] = {0x7FFFFFFF, -1, 0x40000000};
    const int result = RunUnderAddressSpaceCeiling(
        64u << 20,
        [&]
        {
            int index = 0;
            for (const size_t offset : at)
                for (const int32_t lie : lies)
                {
                    // Counts from 1 so that 0 can mean success. With three lies to an offset, 5 is
                    // the second offset, the keywords' length, with the second lie, -1.
                    ++index;
                    // A fresh copy each time, so exactly one field lies in any read.
                    std::vector<uint8_t> bytes = good;
                    memcpy(bytes.data() + offset, &lie, 4);
                    for (const bool safe : {false, true})
                    {
                        // Made directly instead of with NewMaterial, which would keep each one
                        // alive until TearDown and let them pile up under the ceiling.
                        Material* read = static_cast<Material*>(
                            Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
                        read->Reset();
                        if (safe)
                        {
                            BlockedBytes blocks(bytes);
                            SafeBinaryRead reader;
                            SafeReadInto(*read, blocks, tree, kNoTransferInstructionFlags, reader);
                        }
                        else
                            StreamedReadSaved(*read, bytes);
                        const TavloPropertySheet& sheet = read->GetSavedProperties();
                        // Worked out before the material is destroyed, since the name and the
                        // sheet belong to it. The bound is loose: a stored entry takes at least
                        // the four bytes of its name's length, so honest reading stays well below
                        // it.
                        const bool bounded =
                            strlen(read->GetName()) <= bytes.size() &&
                            read->GetShaderKeywords().size() <= bytes.size() &&
                            sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size() <= bytes.size();
                        DestroySingleObject(read);
                        if (!bounded)
                            return index;
                    }
                }
            return 0;
        });
    // The lambda returns 0 or a positive index, which leaves -1 free to mean that no ceiling could
    // be set.
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result) << "lie " << result << " (offset, then value, in order)";
}
} // namespace

// The saved maps answer as an ordered map would through a long run of additions, removals and
// whole replacements: same entries in the same order, same look-ups, present names and absent.
TEST(SavedPropertyMapTest, AnswersAsAnOrderedMapThroughAdditionsRemovalsAndReplacements)
{
    std::vector<FastPropertyName> names;
    // 37 and 90 share no factor, so i * 37 % 90 meets each number from 0 to 89 once, as 0, 37, 74,
    // 21 and so on: ninety distinct names, made in scattered order.
    for (int i = 0; i < 90; ++i)
        names.push_back(FastPropertyName(("_SPM" + std::to_string((i * 37) % 90)).c_str()));
    SavedPropertyMap<float> map;
    std::map<FastPropertyName, float> reference;
    // A fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reached again.
    uint32_t state = 12345;
    const auto next = [&state](uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        // Gives 0 to bound - 1; bound must not be zero. The low eight bits are dropped because in
        // such a generator they repeat quickly: the lowest just alternates, which would make
        // next(6) switch between odd and even.
        return (state >> 8) % bound;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const FastPropertyName name = names[next(uint32_t(names.size()))];
        const float value = float(step);
        switch (next(6))
        {
        case 0:
        case 1:
            // emplace leaves a present name's value alone, and the returned flag must agree on
            // whether anything was added.
            EXPECT_EQ(reference.emplace(name, value).second, map.emplace(name, value).second) << step;
            break;
        case 2:
            reference[name] = value;
            map[name] = value;
            break;
        case 3:
            EXPECT_EQ(reference.erase(name), map.erase(name)) << step;
            break;
        case 4:
            // Writes through the found pointer and adds nothing when the name is absent, unlike
            // the [] case.
            if (float* found = map.FindValue(name))
                *found = value;
            if (auto it = reference.find(name); it != reference.end())
                it->second = value;
            break;
        default:
            // About one step in 300 replaces everything, some thirteen times over the run, which
            // leaves the map time to grow in between.
            if (next(50) == 0)
            {
                // A stored list in any order with repeats: the first of each name wins.
                std::vector<std::pair<FastPropertyName, float>> read;
                reference.clear();
                // The count is drawn once, in the initializer, and may be 0, so replacement by an
                // empty list can occur too.
                for (int i = 0, count = int(next(40)); i < count; ++i)
                {
                    read.emplace_back(names[next(uint32_t(names.size()))], float(i));
                    reference.emplace(read.back().first, read.back().second);
                }
                map.AssignFirstOfEach(std::move(read));
            }
            break;
        }
        ASSERT_EQ(reference.size(), map.size()) << step;
        // Probes a random name, often untouched by this step, as well as the one just changed, so
        // damage to neighbouring entries shows up.
        for (const FastPropertyName probe : {names[next(uint32_t(names.size()))], name})
        {
            const auto expected = reference.find(probe);
            const float* found = map.FindValue(probe);
            ASSERT_EQ(expected != reference.end(), found != nullptr) << step;
            if (found != nullptr)
            {
                EXPECT_EQ(expected->second, *found) << step;
            }
            EXPECT_EQ(reference.count(probe), map.count(probe)) << step;
        }
    }
    // The steps above compare sizes and look-ups only; this is where the order of the entries is
    // checked. Passing both ends makes std::equal fail on differing lengths instead of reading
    // past the shorter range.
    ASSERT_TRUE(std::equal(map.begin(), map.end(), reference.begin(), reference.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
}

/*
 * Builds a chain of nested groups and eight overlay canvases once, then serializes them for each
 * of three variants. The setters see only ordinary alphas, which serve as markers: the variant's
 * values are put in afterwards, by finding the markers' bit patterns in the serialized data. The
 * live objects have to last until the final variant is written.
 */
#pragma once
// Scene seeds of canvas groups and overlay displays: groups nested below an overlay root and a
// nested canvas, the inner ones ignoring their parents, with stored alphas as written, outside
// [0, 1] and not a number; and eight overlay roots naming displays 0 to 7.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/SceneWriter.h"
#include "Tests/Support/SerializedFileWriter.h"

namespace fuzz
{
// Alphas the setters keep, each replaced in the patched seeds by a value no setter keeps.
constexpr float kGroupSeedAlphas[3] = {0.375F, 0.625F, 0.875F};

// Gives the float's bit pattern, 0x3EC00000 for 0.375, so that the search compares exact words and
// can store a value that is not a number.
inline uint32_t GroupSeedWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Every stored word equal to from becomes to, in every object's data.
inline void ReplaceGroupSeedWord(TestSerializedFile& file, uint32_t from, uint32_t to)
{
    // Looks at whole words at multiples of four from the start of each object's data; a shorter
    // tail is left alone. Any field that happens to hold the same word changes as well, which is
    // why the markers are unusual fractions.
    for (TestSerializedFile::Object& object : file.objects)
        for (size_t at = 0; at + 4 <= object.data.size(); at += 4)
            if (std::memcmp(object.data.data() + at, &from, 4) == 0)
                std::memcpy(object.data.data() + at, &to, 4);
}

// component may be null: it then ends the argument list early, and the child has just its
// RectTransform and CanvasGroup.
inline GameObject& GroupSeedChild(const char* name, GameObject& parent, const char* component, float alpha,
                                  bool ignoreParents)
{
    GameObject& go = CreateGameObject(name, "RectTransform", "CanvasGroup", component, nullptr);
    go.QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
    UI::CanvasGroup& group = *go.QueryComponent<UI::CanvasGroup>();
    group.SetAlpha(alpha);
    group.SetIgnoreParentGroups(ignoreParents);
    return go;
}

inline void WriteCanvasGroupSceneSeeds(const std::string& folder)
{
    // Holds only the top objects; their children are written and destroyed along with them.
    std::vector<GameObject*> roots;
    GameObject& root = CreateGameObject("groups", "RectTransform", "Canvas", "CanvasGroup", nullptr);
    roots.push_back(&root);
    root.QueryComponent<UI::Canvas>()->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    root.QueryComponent<UI::CanvasGroup>()->SetAlpha(kGroupSeedAlphas[0]);
    GameObject& outer = GroupSeedChild("outer", root, nullptr, kGroupSeedAlphas[1], false);
    GameObject& inner = GroupSeedChild("inner", outer, "CanvasRenderer", kGroupSeedAlphas[2], true);
    // nested shares its alpha with outer, and deep with inner, so one replacement changes both
    // groups of a pair.
    GameObject& nested = GroupSeedChild("nested", inner, "Canvas", kGroupSeedAlphas[1], true);
    GroupSeedChild("deep", nested, "CanvasRenderer", kGroupSeedAlphas[2], false);
    for (int display = 0; display < 8; ++display)
    {
        GameObject& overlay = CreateGameObject("display", "RectTransform", "Canvas", nullptr);
        roots.push_back(&overlay);
        UI::Canvas& canvas = *overlay.QueryComponent<UI::Canvas>();
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        canvas.SetTargetDisplay(display);
        // Sorting runs against the display number: display 0 gets order 7 and display 7 gets order
        // 0.
        canvas.SetSortingOrder(7 - display);
        CreateGameObject("element", "RectTransform", "CanvasRenderer", nullptr)
            .QueryComponentTransform()
            ->SetParent(overlay.QueryComponentTransform());
    }
    SceneWriter writer;
    for (GameObject* go : roots)
        writer.AddHierarchy(*go);
    const struct
    {
        const char* name;
        float alphas[3];
    } variants[] = {
        {"CanvasGroups-nested-ignoring-parents", {kGroupSeedAlphas[0], kGroupSeedAlphas[1], kGroupSeedAlphas[2]}},
        {"CanvasGroups-alpha-outside-range", {1.5F, -2.0F, 1e30F}},
        {"CanvasGroups-alpha-not-a-number",
         {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::infinity()}},
    };
    for (const auto& variant : variants)
    {
        // Each variant needs a fresh file, since patching removes the markers the next one
        // searches for.
        TestSerializedFile file;
        std::string error;
        if (!writer.AppendTo(file, &error))
            break;
        // The replacements run one after another, which works because no new value equals a marker
        // still to be searched for. The first variant replaces each marker by itself and so leaves
        // the file as written.
        for (int i = 0; i < 3; ++i)
            ReplaceGroupSeedWord(file, GroupSeedWord(kGroupSeedAlphas[i]), GroupSeedWord(variant.alphas[i]));
        WriteSeed(folder, variant.name, WriteTestSerializedFile(file));
    }
    // Destroys the overlays first and the group tree last, the reverse of how they were made.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        DestroyObjectHighLevel(*it);
}
} // namespace fuzz

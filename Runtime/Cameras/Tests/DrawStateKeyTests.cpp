#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Cameras/DrawStateKey.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
// The deferred loop wrote the key's fade bits as 0x10000 / 0x30000 and the pre-pass loop as
// fade << 16; both now make it here, and the keys must stay what the two loops compared.
TEST(DrawStateKey, PacksTheSubShaderTheMirrorBitAndTheFadeMode)
{
    const struct
    {
        uint32_t subShader;
        bool odd;
        float fade;
        uint32_t key;
        int signClass;
    } cases[] = {
        {3, false, 0.0f, 0x00003, 0},
        {3, false, -0.0f, 0x00003, 0}, // a zero fade of either sign is no fade
        {3, false, 0.25f, 0x10003, 1},
        {3, false, -0.25f, 0x30003, -1},
        {3, true, 0.0f, 0x08003, 0},
        {0x7FFF, true, -1.0f, 0x3FFFF, -1},
        {0xFFFFFFFF, false, 0.0f, 0x07FFF, 0}, // "no sub-shader" (-1) keeps its low 15 bits
        // A NaN fade took the negative class in the key and the positive one in the fade keyword, so
        // the deferred loops set the other keyword than SetupLODFade: both now take the positive one.
        {3, false, std::numeric_limits<float>::quiet_NaN(), 0x10003, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.subShader << " " << c.odd << " " << c.fade);
        RenderNode node;
        node.rendererData.m_TransformInfo.transformType = c.odd ? kOddNegativeScaleTransform : 0;
        node.lodFade = c.fade;
        const uint32_t key = MakeDrawStateKey(c.subShader, node);
        EXPECT_EQ(c.key, key);
        EXPECT_EQ(c.signClass, DrawStateFadeSignClass(key));
    }
}
} // namespace

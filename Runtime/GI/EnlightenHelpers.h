#pragma once
// Conversions between the engine's values and the GI kit's (pure; any thread), and the textures
// the GI runtime writes its output into (main thread).
#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoVector.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class Object;
class MeshRenderer;
class Mesh;
class Terrain;
class Light;
class LightProbeGroup;
class Rand;

// Objects by instance identifier, from the object table only (nothing is loaded from disk). Null
// when there is no table, the identifier is absent, or the object is not exactly of the named class
// (a subclass does not pass). Main thread.
Object* GetObjectFromInstanceId(int instanceID);
MeshRenderer* GetRendererFromInstanceId(int instanceID);
Terrain* GetTerrainFromInstanceId(int instanceID);
Light* GetLightFromInstanceId(int instanceID);
LightProbeGroup* GetLightProbeGroupFromInstanceId(int instanceID);
// The object when it is exactly a mesh renderer; null otherwise (also for null).
MeshRenderer* GetRendererFromObject(Object* object);
// The mesh a mesh renderer draws (its cached mesh); null for anything but exactly a mesh renderer.
Mesh* GetMeshFromObject(const Object* object);

Geo::v128 Vector3fToV128(const Vector3f& vector, float w);
Vector3f V128ToVector3f(const Geo::v128& vector);
Vector4f V128ToVector4f(const Geo::v128& vector);
// Both keep their 16 floats in the same order: vector k of the kit's matrix is elements 4k .. 4k + 3.
Matrix4x4f EnlightenToTavloMatrix(const Geo::Matrix& matrix);

// Debug colours. Mixed: the byte colour's r, g, b averaged with the float colour's; alpha 1.
ColorRGBAf GenerateMixedColor(const ColorRGBA32& color, const ColorRGBAf& mix);
// Three draws from the generator give r, g, b in [0, 1]; each is averaged with mix's when given.
// Alpha 1.
ColorRGBAf GenerateRandomColor(Rand& rand, const ColorRGBAf* mix);

// The same 16 bytes: word 0 of the guid is bytes 0-7 of the hash, word 1 bytes 8-15.
Hash128 GuidToHash128(const Geo::GeoGuid& guid);
Geo::GeoGuid Hash128ToGuid(const Hash128& hash);

// Word 0 is 0; word 1 holds the identifier's magnitude in its low 32 bits and all ones in its high
// 32 bits for a negative identifier. The two round-trip for every identifier.
Geo::GeoGuid InstanceIdToGuid(int instanceID);
int GuidToInstanceId(const Geo::GeoGuid& guid);

class Texture2D;

// What a GI texture shows: 3 the kit's irradiance output (RGBM), 4 its directionality; the debug
// overlay's other kinds number 0-2 and 5-7.
using GITextureType = int;
const GITextureType kGITextureTypeIrradiance = 3;
const GITextureType kGITextureTypeDirectionality = 4;

// A new readable RGBA32 texture of one mip level, all texels zero, hidden from scripts and scenes;
// null when it cannot be made. Irradiance outputs are RGBM lightmaps in linear space.
Texture2D* BuildSystemTexture(int width, int height, GITextureType type, const char* name);

/*
 * Defines the command numbering as one macro list that is expanded once per use: here into
 * enumerators and into a count, and in GfxCommands.cpp into the cases of the name lookup.
 * GfxCommandWriter::Command takes one of the enumerators and stores its number as the 32-bit word
 * that opens a command. Going the other way, GetGfxCommandName takes a raw word and returns text
 * or null, and IsAssignedGfxCommand is that null test. The mapping is fixed at compile time and
 * holds no state, so no call has to come before another. An edit to the list reaches every
 * expansion on the next build.
 */
#pragma once
// The identifiers of the threaded command stream. A command is a 32-bit identifier followed by its
// payload (see GfxCommandStream.h for the layout rules). The list is the one place that assigns
// identifiers: the enumeration, the assigned-check and the names are expanded from it. Identifiers
// from 10001 to 10180 that the list leaves out are never written; a reader that meets one, or any
// value outside the range, treats the stream as corrupt.
#include <cstdint>

// X(enumerator suffix, identifier, printable name)
#define GFX_COMMAND_LIST(X)                                                                                            \
    X(InvalidateState, 10001, "InvalidateState")                                                                       \
    X(SetMaxBufferedFrames, 10003, "SetMaxBufferedFrames")                                                             \
    X(Clear, 10004, "Clear")                                                                                           \
    X(SetUserBackfaceMode, 10005, "SetUserBackfaceMode")                                                               \
    X(SetForceCullMode, 10006, "SetForceCullMode")                                                                     \
    X(SetInvertProjectionMatrix, 10007, "SetInvertProjectionMatrix")                                                   \
    X(RenderTargetBarrier, 10008, "RenderTargetBarrier")                                                               \
    X(CreateBlendState, 10009, "CreateBlendState")                                                                     \
    X(CreateDepthState, 10010, "CreateDepthState")                                                                     \
    X(CreateStencilState, 10011, "CreateStencilState")                                                                 \
    X(CreateRasterState, 10012, "CreateRasterState")                                                                   \
    X(SetBlendState, 10013, "SetBlendState")                                                                           \
    X(SetDepthState, 10014, "SetDepthState")                                                                           \
    X(SetStencilState, 10015, "SetStencilState")                                                                       \
    X(SetRasterState, 10016, "SetRasterState")                                                                         \
    X(SetSRGBWrite, 10017, "SetSRGBWrite")                                                                             \
    X(SetWorldMatrix, 10018, "SetWorldMatrix")                                                                         \
    X(SetViewMatrix, 10019, "SetViewMatrix")                                                                           \
    X(SetProjectionMatrix, 10020, "SetProjectionMatrix")                                                               \
    X(UpdateViewProjectionMatrix, 10021, "UpdateViewProjectionMatrix")                                                 \
    X(SetBackfaceMode, 10026, "SetBackfaceMode")                                                                       \
    X(SetViewport, 10027, "SetViewport")                                                                               \
    X(SetScissorRect, 10030, "SetScissorRect")                                                                         \
    X(DisableScissor, 10031, "DisableScissor")                                                                         \
    X(SetTextures, 10032, "SetTextures")                                                                               \
    X(SetTextureParams, 10033, "SetTextureParams")                                                                     \
    X(SetShaderPropertiesCopied, 10034, "SetShaderPropertiesCopied")                                                   \
    X(SetShaderPropertiesShared, 10035, "SetShaderPropertiesShared")                                                   \
    X(SetShadersMainThread, 10036, "SetShadersMainThread")                                                             \
    X(DestroySubProgram, 10037, "DestroySubProgram")                                                                   \
    X(UpdateConstantBuffer, 10038, "UpdateConstantBuffer")                                                             \
    X(EndGeometryJobFrame, 10040, "EndGeometryJobFrame")                                                               \
    X(PutGeometryJobFence, 10041, "PutGeometryJobFence")                                                               \
    X(ScheduleGeometryJobsInternal, 10042, "ScheduleGeometryJobsInternal")                                             \
    X(ScheduleDynamicVBOGeometryJobsInternal, 10043, "ScheduleDynamicVBOGeometryJobsInternal")                         \
    X(SetNextDrawCallType, 10044, "SetNextDrawCallType")                                                               \
    X(BeginDynamicBatching, 10045, "BeginDynamicBatching")                                                             \
    X(DynamicBatchMesh, 10046, "DynamicBatchMesh")                                                                     \
    X(EndDynamicBatching, 10047, "EndDynamicBatching")                                                                 \
    X(AddSetPassStat, 10048, "AddSetPassStat")                                                                         \
    X(ReleaseSharedMeshData, 10049, "ReleaseSharedMeshData")                                                           \
    X(ReleaseSharedTextureData, 10050, "ReleaseSharedTextureData")                                                     \
    X(ReleaseAsyncCommandHeader, 10051, "ReleaseAsyncCommandHeader")                                                   \
    X(CreateGPUSkinPoseBuffer, 10052, "CreateGPUSkinPoseBuffer")                                                       \
    X(DeleteGPUSkinPoseBuffer, 10053, "DeleteGPUSkinPoseBuffer")                                                       \
    X(UpdateSkinPoseBuffer, 10054, "UpdateSkinPoseBuffer")                                                             \
    X(SkinOnGPU, 10055, "SkinOnGPU")                                                                                   \
    X(CreateColorRenderSurfacePlatform, 10056, "CreateColorRenderSurfacePlatform")                                     \
    X(CreateDepthRenderSurfacePlatform, 10057, "CreateDepthRenderSurfacePlatform")                                     \
    X(AliasRenderSurfacePlatform, 10058, "AliasRenderSurfacePlatform")                                                 \
    X(DestroyRenderSurfacePlatform, 10059, "DestroyRenderSurfacePlatform")                                             \
    X(DiscardContents, 10060, "DiscardContents")                                                                       \
    X(SetRenderTargetsImpl, 10061, "SetRenderTargetsImpl")                                                             \
    X(ResolveColorSurface, 10062, "ResolveColorSurface")                                                               \
    X(ResolveDepthIntoTexture, 10063, "ResolveDepthIntoTexture")                                                       \
    X(SetBackBufferColorDepthSurface, 10064, "SetBackBufferColorDepthSurface")                                         \
    X(SetSurfaceFlags, 10065, "SetSurfaceFlags")                                                                       \
    X(GenerateRenderSurfaceMips, 10066, "GenerateRenderSurfaceMips")                                                   \
    X(RegisterNativeTexture, 10067, "RegisterNativeTexture")                                                           \
    X(UnregisterNativeTexture, 10068, "UnregisterNativeTexture")                                                       \
    X(UploadTexture2D, 10069, "UploadTexture2D")                                                                       \
    X(UploadTextureSubData2D, 10070, "UploadTextureSubData2D")                                                         \
    X(UploadTextureCube, 10071, "UploadTextureCube")                                                                   \
    X(UploadTexture3D, 10072, "UploadTexture3D")                                                                       \
    X(UploadTexture2DArray, 10073, "UploadTexture2DArray")                                                             \
    X(UploadTextureCubeArray, 10074, "UploadTextureCubeArray")                                                         \
    X(DeleteTexture, 10075, "DeleteTexture")                                                                           \
    X(CreateSparseTexture, 10076, "CreateSparseTexture")                                                               \
    X(UploadSparseTextureTile, 10077, "UploadSparseTextureTile")                                                       \
    X(CopyTexture, 10078, "CopyTexture")                                                                               \
    X(CopyTextureRegion, 10079, "CopyTexture")                                                                         \
    X(CopyTextureRegionMip, 10080, "CopyTexture")                                                                      \
    X(BeginFrame, 10081, "BeginFrame")                                                                                 \
    X(EndFrame, 10082, "EndFrame")                                                                                     \
    X(PresentFrame, 10083, "PresentFrame")                                                                             \
    X(HandleInvalidState, 10084, "HandleInvalidState")                                                                 \
    X(Flush, 10085, "Flush")                                                                                           \
    X(FinishRendering, 10086, "FinishRendering")                                                                       \
    X(InsertCPUFence, 10087, "InsertCPUFence")                                                                         \
    X(ImmediateVertex, 10088, "ImmediateVertex")                                                                       \
    X(ImmediateNormal, 10089, "ImmediateNormal")                                                                       \
    X(ImmediateColor, 10090, "ImmediateColor")                                                                         \
    X(ImmediateTexCoordAll, 10091, "ImmediateTexCoordAll")                                                             \
    X(ImmediateTexCoord, 10092, "ImmediateTexCoord")                                                                   \
    X(ImmediateBegin, 10093, "ImmediateBegin")                                                                         \
    X(ImmediateEnd, 10094, "ImmediateEnd")                                                                             \
    X(CaptureScreenshot, 10095, "CaptureScreenshot")                                                                   \
    X(ReadbackImage, 10096, "ReadbackImage")                                                                           \
    X(GrabIntoRenderTexture, 10097, "GrabIntoRenderTexture")                                                           \
    X(SetActiveContext, 10098, "SetActiveContext")                                                                     \
    X(ResetFrameStats, 10099, "ResetFrameStats")                                                                       \
    X(BeginFrameStats, 10100, "BeginFrameStats")                                                                       \
    X(EndFrameStats, 10101, "EndFrameStats")                                                                           \
    X(SaveDrawStats, 10102, "SaveDrawStats")                                                                           \
    X(RestoreDrawStats, 10103, "RestoreDrawStats")                                                                     \
    X(SynchronizeStats, 10104, "SynchronizeStats")                                                                     \
    X(SetGlobalDepthBias, 10105, "SetGlobalDepthBias")                                                                 \
    X(SetWireframe, 10107, "SetWireframe")                                                                             \
    X(Quit, 10108, "Quit")                                                                                             \
    X(CreateIndexBuffer, 10109, "CreateIndexBuffer")                                                                   \
    X(CreateVertexBuffer, 10110, "CreateVertexBuffer")                                                                 \
    X(DeleteBuffer, 10111, "DeleteBuffer")                                                                             \
    X(UpdateBuffer, 10112, "UpdateBuffer")                                                                             \
    X(EndBufferWrite, 10113, "EndBufferWrite")                                                                         \
    X(DrawBuffers, 10115, "DrawBuffers")                                                                               \
    X(DynamicVBOReleaseChunk, 10116, "DynamicVBO::ReleaseChunk")                                                       \
    X(DynamicVBODrawChunk, 10117, "DynamicVBO::DrawChunk")                                                             \
    X(SwapDynamicVBOBuffers, 10118, "SwapDynamicVBOBuffers")                                                           \
    X(DisplayListCall, 10119, "GfxDisplayList::Call")                                                                  \
    X(EndDisplayList, 10120, "EndDisplayList")                                                                         \
    X(AllocRenderSurface, 10127, "AllocRenderSurface")                                                                 \
    X(CopyRenderSurfaceDesc, 10128, "CopyRenderSurfaceDesc")                                                           \
    X(DeallocRenderSurface, 10129, "DeallocRenderSurface")                                                             \
    X(ReleaseThreadOwnership, 10130, "ReleaseThreadOwnership")                                                         \
    X(AcquireThreadOwnership, 10131, "AcquireThreadOwnership")                                                         \
    X(InsertCustomMarker, 10141, "InsertCustomMarker")                                                                 \
    X(InsertCustomMarkerCallback, 10142, "InsertCustomMarkerCallback")                                                 \
    X(SetComputeBufferData, 10143, "SetComputeBufferData")                                                             \
    X(GetComputeBufferData, 10144, "GetComputeBufferData")                                                             \
    X(SetComputeBufferCounterValue, 10145, "SetComputeBufferCounterValue")                                             \
    X(CopyComputeBufferCount, 10146, "CopyComputeBufferCount")                                                         \
    X(SetRandomWriteTargetTexture, 10147, "SetRandomWriteTargetTexture")                                               \
    X(SetRandomWriteTargetBuffer, 10148, "SetRandomWriteTargetBuffer")                                                 \
    X(ClearRandomWriteTargets, 10149, "ClearRandomWriteTargets")                                                       \
    X(CreateComputeProgram, 10150, "CreateComputeProgram")                                                             \
    X(DestroyComputeProgram, 10151, "DestroyComputeProgram")                                                           \
    X(ResolveComputeProgramResources, 10152, "ResolveComputeProgramResources")                                         \
    X(CreateComputeConstantBuffers, 10153, "CreateComputeConstantBuffers")                                             \
    X(DestroyComputeConstantBuffers, 10154, "DestroyComputeConstantBuffers")                                           \
    X(CreateComputeBuffer, 10155, "CreateComputeBuffer")                                                               \
    X(DestroyComputeBuffer, 10156, "DestroyComputeBuffer")                                                             \
    X(UpdateComputeConstantBuffers, 10157, "UpdateComputeConstantBuffers")                                             \
    X(SetComputeProgram, 10158, "SetComputeProgram")                                                                   \
    X(UpdateComputeResources, 10159, "UpdateComputeResources")                                                         \
    X(DispatchComputeProgram, 10160, "DispatchComputeProgram")                                                         \
    X(DispatchComputeProgramIndirect, 10161, "DispatchComputeProgram")                                                 \
    X(DrawNullGeometry, 10162, "DrawNullGeometry")                                                                     \
    X(DrawNullGeometryIndirect, 10163, "DrawNullGeometryIndirect")                                                     \
    X(DrawIndexedNullGeometry, 10164, "DrawIndexedNullGeometry")                                                       \
    X(DrawIndexedNullGeometryIndirect, 10165, "DrawIndexedNullGeometryIndirect")                                       \
    X(DestroyGpuProgram, 10167, "DestroyGpuProgram")                                                                   \
    X(SetStereoTarget, 10168, "SetStereoTarget")                                                                       \
    X(SetSinglePassStereo, 10169, "SetSinglePassStereo")                                                               \
    X(SendVRDeviceEvent, 10170, "SendVRDeviceEvent")                                                                   \
    X(ExecuteAsync, 10171, "ExecuteAsync")                                                                             \
    X(ReleaseClientDevice, 10172, "ReleaseClientDevice")                                                               \
    X(CreateGpuProgram, 10173, "CreateGpuProgram")                                                                     \
    X(SetTextureName, 10174, "SetTextureName")                                                                         \
    X(SetRenderSurfaceName, 10175, "SetRenderSurfaceName")                                                             \
    X(SetBufferName, 10176, "SetBufferName")                                                                           \
    X(SetGpuProgramName, 10177, "SetGpuProgramName")                                                                   \
    X(SetDisplayTarget, 10178, "SetDisplayTarget")                                                                     \
    X(AsyncResourceUpload, 10179, "AsyncResourceUpload")                                                               \
    X(SyncAsyncResourceUpload, 10180, "SyncAsyncResourceUpload")

// The fixed uint32_t base makes the enumeration exactly one 4-byte stream item, and it lets any
// 32-bit word be cast to this type with a defined result, even one that matches no enumerator. The
// enumeration is unscoped, which GfxCommandWriter::Command relies on: Value<uint32_t>(command)
// needs the implicit conversion to an integer, and an enum class would not compile there. The
// conversion does not work in reverse, so a bare number cannot be passed to Command without a
// cast. Being unscoped also puts the enumerators in the enclosing scope, where the kGfxCmd_ prefix
// keeps short suffixes such as Clear or Flush from clashing.
enum GfxCommand : uint32_t
{
// Pastes the suffix onto the prefix and keeps the explicit number, so X(Clear, 10004, "Clear")
// becomes kGfxCmd_Clear = 10004 and a comma. The number has to be spelled out because the list has
// gaps: SetBackfaceMode is 10026 straight after 10021, and implicit counting would make it 10022
// and shift what follows. The text goes unused here, but the parameter must stay because each
// entry passes three arguments. Since name is an operand of ##, it is pasted as written, even if
// some header defines a macro of the same name. The comma after the last entry is legal in an
// enumeration.
#define GFX_COMMAND_ENUM(name, id, text) kGfxCmd_##name = id,
    // The per-entry macro is handed over by name and only applied when the list body is rescanned,
    // so it must be defined at this point and may be undefined right after. Two entries with the
    // same suffix fail here as a redefinition. Two entries with the same number do not, because
    // enumerators may share a value; that mistake is stopped by the switch in GetGfxCommandName,
    // where a repeated case label is an error. The order of entries has no effect on the values.
    // Changing the number of an existing entry changes the word written to the stream, so writer
    // and reader must be built from the same list.
    GFX_COMMAND_LIST(GFX_COMMAND_ENUM)
#undef GFX_COMMAND_ENUM
};

// These constants sit in an enumeration of their own so that they are not GfxCommand values:
// passing a bound or the count to GfxCommandWriter::Command does not compile, although the bounds
// equal real identifiers. As enumerators they are compile-time constants without storage, so the
// header can be included in many source files without a definition elsewhere, and the count can be
// used in the static_assert below. The unsigned 32-bit base matches the uint32_t parameter of the
// lookup functions, so comparing an identifier with a bound does not mix signed and unsigned
// values.
enum : uint32_t
{
    // Lower bound, inclusive, and equal to the identifier of InvalidateState. It is a literal and
    // not derived from the list, so an entry numbered below it would need this line changed by
    // hand; the assertion on the count does not look at the bounds. Lying between the two bounds
    // does not make an identifier assigned: 10002 and 10022 to 10025 pass a range test, yet
    // GetGfxCommandName returns null for them. Use IsAssignedGfxCommand where that difference
    // matters.
    kGfxCommandFirst = 10001,
    // Upper bound, also inclusive, and equal to the identifier of SyncAsyncResourceUpload. The
    // span is therefore 10180 - 10001 + 1 = 180 numbers, and a loop over it must test with <=, or
    // the last command is skipped. A table indexed by identifier minus kGfxCommandFirst needs
    // those 180 slots, because the highest index is 179; sizing it by kGfxCommandAssignedCount
    // would leave it 26 short. An entry numbered 10181 would need this literal raised along with
    // the list.
    kGfxCommandLast = 10180,
// Turns each entry into +1 and drops all three arguments, so the list expands to one long sum and
// not to a series of enumerators. That is why there is no comma here, unlike in the enumerator
// macro: a comma would end the initializer after the first term. Defining the macro in the middle
// of the enumeration is fine, since the preprocessor handles directives line by line before the
// enumeration is parsed.
#define GFX_COMMAND_COUNT(name, id, text) +1
    // The initializer reads 0 +1 +1 and so on, with one term per entry: the first three entries
    // give 3, the full list 154. The leading 0 keeps the expression valid if the list were ever
    // empty. What is counted is entries, not distinct numbers or texts. CopyTexture,
    // CopyTextureRegion and CopyTextureRegionMip share one printable text and still add 3, as the
    // two compute dispatch commands add 2. For the same reason a printable name cannot be mapped
    // back to a single identifier.
    kGfxCommandAssignedCount = 0 GFX_COMMAND_LIST(GFX_COMMAND_COUNT)
#undef GFX_COMMAND_COUNT
};
// Stops the build when an entry is added or dropped without this number being updated, which makes
// a change to the stream's vocabulary a deliberate one. The figure can be checked from the gaps:
// 10002, 10022 to 10025, 10028, 10029, 10039, 10106, 10114, 10121 to 10126, 10132 to 10140 and
// 10166 are 26 numbers, and 180 - 26 = 154. Only the total is compared, so renumbering an entry,
// or swapping one for another, passes unnoticed. When the list grows, change both the number and
// the message, since the message is plain text and does not follow the constant.
static_assert(kGfxCommandAssignedCount == 154, "154 of the 180 identifiers are assigned");

// True for the identifiers the list assigns.
bool IsAssignedGfxCommand(uint32_t id);
// The operation an identifier carries, null when it is not assigned.
const char* GetGfxCommandName(uint32_t id);

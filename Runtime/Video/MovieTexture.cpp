/*
 * Ties an Ogg movie's bytes to a texture: the playback member decodes frames into the base class's
 * image buffer, and this class decides when to load, resize and upload. Loading is tried on
 * awakening and again by Play and ReadyToPlay as long as no stream was found; until then pausing,
 * stopping, rewinding and updating do nothing. A download, once set, takes precedence over the
 * stored bytes. The sound clip is referenced both here, where it is serialized, and in the player,
 * so a clip that was read in must be handed to the player on awakening.
 */
#include "Runtime/Video/MovieTexture.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Web/WWW.h"

TAVLO_IMPLEMENT_MODULE_CLASS(MovieTexture, "MovieTexture", "", 152, kClassNone);

MovieTexture::MovieTexture(MemLabelIdentifier label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    m_MoviePlayback.SetMovieTexture(this);
}

MovieTexture::~MovieTexture()
{
    if (m_StreamData != nullptr)
        m_StreamData->Release();
    m_StreamData = nullptr;
}

AudioClip* MovieTexture::MakeStreamAudioClip()
{
    auto* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    // Remembered by instance ID, not by pointer, so that the cleanup looks the clip up again and
    // copes with finding none.
    m_MadeAudioClip = clip->GetInstanceID();
    return clip;
}

MovieTexture* MovieTexture::CreateFromWWW(WWW& download)
{
    // As scripts create objects: awakened with the from-code mode.
    constexpr AwakeFromLoadMode kCreatedFromCode = 4;
    MovieTexture* movie =
        static_cast<MovieTexture*>(Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (movie == nullptr)
        return nullptr;
    movie->Reset();
    movie->AwakeFromLoad(kCreatedFromCode);
    movie->InitStream(&download);
    return movie;
}

void MovieTexture::InitStream(WWW* stream)
{
    // Setting the same download twice must not make a second clip, which would overwrite the ID of
    // the first and leave that one undestroyed.
    if (stream == m_StreamData)
        return;
    if (stream != nullptr)
        stream->Retain();
    if (m_StreamData != nullptr)
        m_StreamData->Release();
    m_StreamData = stream;
    if (stream == nullptr)
    {
        m_AudioClip = PPtr<AudioClip>();
        return;
    }
    // A downloaded movie's sound plays through a clip of its own.
    if (AudioClip* clip = MakeStreamAudioClip())
        SetMovieAudioClip(clip);
}

void MovieTexture::SetMovieData(const uint8_t* data, size_t length)
{
    // Copies the bytes but loads nothing. The player later reads this vector in place, so it must
    // stay unchanged while a movie loaded from it is in use.
    m_MovieData.assign(data, data + length);
}

void MovieTexture::TryLoadMovie()
{
    if (m_StreamData != nullptr)
        m_MoviePlayback.LoadMovieData(m_StreamData);
    else
        m_MoviePlayback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(), m_MovieData.size());
    // A movie with sound alone has no picture size, so the buffer is left as it is.
    if (IsLoaded() && m_MoviePlayback.MovieHasVideo())
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    }
}

bool MovieTexture::ReadyToPlay()
{
    if (!IsLoaded())
        TryLoadMovie();
    if (!IsLoaded())
        return false;
    if (m_StreamData == nullptr)
        return true;
    float duration = m_MoviePlayback.GetMovieTotalDuration();
    if (duration <= 0)
    {
        // Estimated once from how far the download is and the movie's bitrate. Early on (no
        // progress yet) or without a bitrate the duration stays unknown and the movie not ready.
        m_StreamData->LockPartialData();
        // Progress and size are read under one lock so that both describe the same moment of the
        // download.
        const float progress = m_StreamData->GetProgress();
        const size_t partial = m_StreamData->GetPartialSize();
        m_StreamData->UnlockPartialData();
        const int bitrate = m_MoviePlayback.GetMovieBitrate();
        // Written as a negated comparison so that NaN is turned away along with zero, before the
        // division below.
        if (!(progress > 0) || bitrate <= 0)
            return false;
        // With 500000 bytes at progress 0.25 the whole is 2000000 bytes; a bitrate of 800000 bits
        // per second is 100000 bytes per second, which gives 20 seconds.
        const double total = double(uint64_t(double(partial) / double(progress)));
        duration = float(total / (double(bitrate) * 0.125));
        m_MoviePlayback.SetMovieTotalDuration(duration);
    }
    // The rest may take up to a tenth longer to arrive than the movie lasts: a 20 second movie is
    // ready once the estimate drops below 22 seconds.
    return m_StreamData->GetETA() < 1.1 * double(duration);
}

void MovieTexture::Play()
{
    if (!IsLoaded())
        TryLoadMovie();
    if (!IsLoaded())
        return;
    m_MoviePlayback.Play();
    BaseVideoTexture::Play();
}

void MovieTexture::Pause()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Pause();
    BaseVideoTexture::Pause();
}

void MovieTexture::Stop()
{
    if (!IsLoaded())
        return;
    m_MoviePlayback.Stop();
    BaseVideoTexture::Stop();
}

void MovieTexture::Rewind()
{
    if (IsLoaded())
        m_MoviePlayback.Rewind();
}

bool MovieTexture::IsPlaying() const
{
    return IsLoaded() && m_MoviePlayback.IsPlaying();
}

void MovieTexture::Update()
{
    // Uploads only when the player showed a new frame, so calls between two frames cost no
    // transfer.
    if (IsLoaded() && m_MoviePlayback.Update())
        UploadTextureData();
}

void MovieTexture::SetMovieAudioClip(AudioClip* clip)
{
    m_AudioClip = clip;
    if (clip != nullptr)
        m_MoviePlayback.SetMovieAudioClip(clip);
}

AudioClip* MovieTexture::GetMovieAudioClip() const
{
    return m_AudioClip;
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (!IsLoaded())
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!IsLoaded())
        return;
    // A buffer that already fits the picture is kept and only the device texture is made again;
    // otherwise both sizes are brought in line first.
    if (m_MoviePlayback.GetMovieWidth() == GetDataWidth() && m_MoviePlayback.GetMovieHeight() == GetDataHeight() &&
        GetImageBuffer() != nullptr)
        CreateGfxTextureAndUploadData();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
    }
    UploadTextureData();
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    BaseVideoTexture::AwakeFromLoad(mode);
    // Reading fills only the serialized reference, so the player gets the clip here, before the
    // movie loads.
    if (AudioClip* clip = m_AudioClip)
        m_MoviePlayback.SetMovieAudioClip(clip);
    TryLoadMovie();
}

void MovieTexture::MainThreadCleanup()
{
    // The player is cleaned up before the clip is destroyed, while its clip pointer is still
    // valid.
    m_MoviePlayback.MainThreadCleanup();
    // The clip made for a download goes with the movie.
    if (Object* made = m_MadeAudioClip != 0 ? Object::IDToPointer(m_MadeAudioClip) : nullptr)
        DestroySingleObject(made);
    m_MadeAudioClip = 0;
    BaseVideoTexture::MainThreadCleanup();
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The flag lives in the player, so it passes through a local: writing takes the value from it,
    // reading puts the stored one back.
    bool loop = m_MoviePlayback.GetLoop();
    transfer.Transfer(loop, "m_Loop");
    // Pads after the single-byte flag. The order of these calls and the padding make up the stored
    // layout, so changing either breaks existing data.
    transfer.Align();
    m_MoviePlayback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip", TransferMetaFlags(16));
    transfer.Transfer(m_MovieData, "m_MovieData", TransferMetaFlags(1));
    transfer.Align();
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", TransferMetaFlags(1));
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MovieTexture)
template void MovieTexture::Transfer(StreamedBinaryWrite<false>&);
template void MovieTexture::Transfer(StreamedBinaryRead<false>&);

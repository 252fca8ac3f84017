/*
 * Brings one asset bundle to the caller through two stages, a transfer held in m_Download and a
 * bundle load held in m_Load. The constructor starts the first stage; IsDone then judges a
 * finished stage and starts the next, so nothing moves on unless it is polled, directly or through
 * BlockUntilDone. GetAssetBundle blocks until the end and takes the bundle from whichever stage is
 * left. Each pointer owns one reference, given up through ReleaseDownload or ReleaseLoad, and
 * m_Error keeps a failure readable after its stage is gone.
 */
#include "Runtime/Web/WWWCachedDownload.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleLoadFromCacheAsyncOperation.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Player/Cache.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Player/UnloadAssetBundle.h"

namespace
{
const char kRawDataRefused[] = "WWWCached data can only be accessed using the assetBundle property!";

// A stream load that runs to its end on the calling thread.
class CacheStoreOperation : public AssetBundleLoadFromStreamAsyncOperation
{
public:
    using AssetBundleLoadFromStreamAsyncOperation::AssetBundleLoadFromStreamAsyncOperation;
    void Finish() { IntegrateImmediately(); }
};
} // namespace

WWWCachedDownload::WWWCachedDownload(const std::string& url, const Hash128& version, uint32_t crc)
    : m_Url(url), m_Version(version), m_Crc(crc)
{
    // The cache load runs to its end inside this constructor, but its result is first judged by
    // IsDone, so a miss starts its download only at the first poll.
    if (GetCachingManager().GetEnabled() && GetCachingManager().GetCurrentCache() != nullptr)
        StartCacheLoad();
    else
        StartDownload(false);
}

WWWCachedDownload::~WWWCachedDownload()
{
    ReleaseLoad();
    ReleaseDownload();
}

void WWWCachedDownload::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    // IsDone tests m_Download before m_Load, so a stale pointer here would hide the load that
    // follows.
    m_Download = nullptr;
}

void WWWCachedDownload::ReleaseLoad()
{
    if (m_Load != nullptr)
        m_Load->Release();
    m_Load = nullptr;
}

void WWWCachedDownload::StartDownload(bool storeInCache)
{
    ReleaseDownload();
    printf_console("starting www download: %s\n", m_Url.c_str());
    m_StoreInCache = storeInCache;
    m_Transferred = true;
    // A download for the cache goes in whole once it is in (StoreDownloadInCache), so it needs no
    // stream; any other gives its bundle from its own stream.
    m_Download = WWW::Create(m_Url, nullptr, 0, Headers(), false, m_Version, m_Crc, !storeInCache);
    if (m_Download == nullptr)
    {
        SetError(Format("The download of '%s' could not be started.", m_Url.c_str()));
        // With both pointers null IsDone would return false for ever and BlockUntilDone would
        // spin, so a failed start has to end the state here.
        m_Done = true;
        return;
    }
    m_Download->SetThreadPriority(GetThreadPriority());
}

void WWWCachedDownload::StartCacheLoad()
{
    // Made with two references: the load's own, which it gives up when it has run, and this one.
    AssetBundleLoadFromCacheAsyncOperation* load = new AssetBundleLoadFromCacheAsyncOperation(m_Url);
    load->SetHash(m_Version);
    load->SetUrl(m_Url);
    load->SetCrc(m_Crc);
    load->SetPriority(GetThreadPriority());
    load->ExecuteSynchronously();
    m_Load = load;
}

void WWWCachedDownload::StoreDownloadInCache()
{
    printf_console("loading from cache: %s\n", m_Url.c_str());
    // Stays set from here on: if the load of the stored archive fails, IsDone downloads once more
    // without storing, which keeps the two stages from alternating endlessly.
    m_LoadingFromCacheAfterDownload = true;
    CacheStoreOperation* store = new CacheStoreOperation(m_Url);
    const Cache* cache = GetCachingManager().GetCurrentCache();
    store->SetCacheKey(cache != nullptr ? cache->URLToPath(m_Url, m_Version) : std::string());
    store->SetCrc(m_Crc);
    // Before the feed, so the archive's conversion runs at this download's priority.
    store->SetPriority(GetThreadPriority());
    const uint8_t* data = m_Download->GetData();
    const size_t size = m_Download->GetSize();
    // An empty body or a refused feed must not leave the result at 0, the value that stands for no
    // error. A failure code the feed has already set is kept.
    if (data != nullptr && size != 0 && store->FeedStream(data, size))
        store->FinalizeStream();
    else if (store->GetResult() == 0)
        store->SetResult(AssetBundleLoadFromStreamAsyncOperation::kNotValidAssetBundle);
    store->Finish();
    // The bytes fed to the store came from the download, so it is released only after Finish.
    ReleaseDownload();
    m_Load = store;
}

bool WWWCachedDownload::LoadSucceeded() const
{
    return m_Load != nullptr && m_Load->GetResult() == 0 && m_Load->GetAssetBundleInstanceID() != 0;
}

// Advances the state as well as reporting it. After a miss with a ready cache, the first call
// starts the download and returns false, and later calls return false while it runs. The call that
// finds it finished stores and loads the archive but still returns false; the next one sees the
// successful load and returns true.
bool WWWCachedDownload::IsDone()
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const char* error = m_Download->GetError();
        if (error != nullptr)
        {
            // SetError copies the text, which has to happen before ReleaseDownload gives up the
            // object that supplied it.
            SetError(error);
            m_Done = true;
            ReleaseDownload();
            return true;
        }
        if (!m_StoreInCache)
            return true; // a plain download: its bundle comes from the download itself
        StoreDownloadInCache();
        return false;
    }
    if (m_Load != nullptr && m_Load->IsDone())
    {
        if (LoadSucceeded())
            return true;
        const int32_t result = m_Load->GetResult();
        if (result == AssetBundleLoadFromStreamAsyncOperation::kNotCompatible ||
            result == AssetBundleLoadFromStreamAsyncOperation::kFilesAlreadyLoaded)
        {
            SetError(m_Load->GetResultStr());
            m_Done = true;
            ReleaseLoad();
            return true;
        }
        const Cache* cache = GetCachingManager().GetCurrentCache();
        const bool store = !m_LoadingFromCacheAfterDownload && cache != nullptr && cache->IsReady();
        ReleaseLoad();
        StartDownload(store);
        return false;
    }
    return false;
}

void WWWCachedDownload::BlockUntilDone()
{
    // Each round either waits for the transfer or moves the state on, so this ends.
    while (!IsDone())
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
}

const uint8_t* WWWCachedDownload::GetData()
{
    ErrorString(kRawDataRefused);
    return nullptr;
}

const uint8_t* WWWCachedDownload::GetPartialData()
{
    ErrorString(kRawDataRefused);
    return nullptr;
}

size_t WWWCachedDownload::GetSize()
{
    ErrorString(kRawDataRefused);
    return 0;
}

size_t WWWCachedDownload::GetPartialSize()
{
    ErrorString(kRawDataRefused);
    return 0;
}

double WWWCachedDownload::GetETA()
{
    if (m_LoadingFromCacheAfterDownload || LoadSucceeded())
        return 0.0;
    return m_Download != nullptr ? m_Download->GetETA() : 0.0;
}

float WWWCachedDownload::GetProgress()
{
    if (m_LoadingFromCacheAfterDownload || LoadSucceeded())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

// A stored error takes precedence over one reported by the current download; null means that
// neither has one.
const char* WWWCachedDownload::GetError()
{
    {
        std::lock_guard<std::mutex> lock(m_ErrorMutex);
        if (!m_Error.empty())
            return m_Error.c_str();
    }
    return m_Download != nullptr ? m_Download->GetError() : nullptr;
}

void WWWCachedDownload::SetError(const std::string& error)
{
    std::lock_guard<std::mutex> lock(m_ErrorMutex);
    m_Error = error;
}

bool WWWCachedDownload::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when "
                           "downloading.\n%s",
                           error)
                        .c_str());
        return false;
    }
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

void WWWCachedDownload::SetThreadPriority(int priority)
{
    WWW::SetThreadPriority(priority);
    if (m_Load != nullptr)
        m_Load->SetPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

int WWWCachedDownload::GetCacheLoadPriority() const
{
    return m_Load != nullptr ? m_Load->GetPriority() : -1;
}

AssetBundle* WWWCachedDownload::GetAssetBundle()
{
    BlockUntilDone();
    // The store path releases its download, so after a normal finish one still held here is a
    // plain download with the bundle in its own stream.
    if (m_Download != nullptr)
        return ExtractAssetBundle(*m_Download);
    if (m_Load == nullptr)
        return nullptr;
    // Set even when no object is resolved below; from here on Cancel leaves the bundle loaded,
    // since the caller may be using it.
    m_BundleHandedOut = true;
    const int id = m_Load->GetAssetBundleInstanceID();
    return id != 0 ? dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(id)) : nullptr;
}

void WWWCachedDownload::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    // A bundle that nobody has taken is unloaded with everything loaded from it.
    if (m_Load != nullptr && !m_BundleHandedOut && LoadSucceeded())
        if (AssetBundle* bundle =
                dynamic_pptr_cast<AssetBundle>(ResolveAssetBundleObject(m_Load->GetAssetBundleInstanceID())))
            UnloadAssetBundle(*bundle, true);
    // Makes IsDone return true at once, so a cancelled transfer or a failed load does not start
    // another stage.
    m_Done = true;
}

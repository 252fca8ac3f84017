#pragma once
// WWW: the older download object, as far as extracting a downloaded asset bundle needs it. Each
// download kind answers whether it has finished or may be waited for, waits for the end, names its
// kind (0 direct transfer, 2 cached download) and hands out the streamed web data it fed.
class AssetBundle;
class TavloWebStream;

class WWW
{
public:
    enum Type
    {
        kWWWTypeDirect = 0,
        kWWWTypeCached = 2
    };

    virtual ~WWW() = default;
    // False for a download that has not finished and must not be waited for.
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    virtual int GetType() const = 0;
    // The streamed web data of the download; null until an archive was detected in it.
    virtual TavloWebStream* GetTavloWebStream() = 0;
};

// A download through the asset-bundle download cache.
class WWWCached : public WWW
{
public:
    int GetType() const override { return kWWWTypeCached; }
    TavloWebStream* GetTavloWebStream() override { return nullptr; }
    // The bundle the download loaded (waiting for it); null when there is none.
    virtual AssetBundle* GetAssetBundle() = 0;
};

#pragma once
// TavloAdsManager (persistent class 292, manager slot 17): present among the global managers, with
// no behaviour and no stored field of its own.
#include "Runtime/Objects/GameManager.h"

class TavloAdsManager : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TavloAdsManager, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TavloAdsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TavloAdsManager() override = default;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass() {}
    static void CleanupClass() {}
};

TavloAdsManager& GetTavloAdsManager();
TavloAdsManager* GetTavloAdsManagerPtr();

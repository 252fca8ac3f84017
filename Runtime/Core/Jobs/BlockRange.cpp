/*
 * Decides how many jobs a number of elements deserves, cuts the elements into consecutive ranges,
 * and reads or shrinks those ranges from the back. The job count is an upper limit: fewer blocks
 * may result, so the returned count tells which entries were written.
 */
#include "Runtime/Core/Jobs/BlockRange.h"

#include <algorithm>

#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
int64_t CeilDivide(int64_t n, int64_t d)
{
    return (n + d - 1) / d;
}
}

int CalculateJobCountWithMinIndicesPerJob(int64_t elementCount, int64_t minimumPerJob, int workerCount)
{
    if (workerCount <= 0)
        return 1;
    // 64-bit arithmetic and a minimum of at least 1: the count never overflows or divides by 0.
    const int64_t minimum = std::max<int64_t>(minimumPerJob, 1);
    const int64_t wanted = CeilDivide(std::max<int64_t>(elementCount, 0), minimum);
    // For 1000 elements, a minimum of 10 and 4 workers, 100 jobs are wanted but 2 * 4 + 2 = 10 is
    // the ceiling.
    return int(std::min<int64_t>({wanted, 2 * int64_t(workerCount) + 2, int64_t(kMaximumBlockRangeCount)}));
}

int CalculateJobCountWithMinIndicesPerJob(int64_t elementCount, int64_t minimumPerJob)
{
    return CalculateJobCountWithMinIndicesPerJob(elementCount, minimumPerJob, int(GetJobQueueThreadCount()));
}

int ConfigureBlockRanges(BlockRange* ranges, int64_t elementCount, int64_t jobCount)
{
    // No elements give no blocks, before any division.
    if (elementCount <= 0)
        return 0;
    const int64_t jobs = std::max<int64_t>(jobCount, 1);
    const uint64_t perBlock = uint64_t(CeilDivide(elementCount, jobs));
    // Rounding the size up can use fewer blocks than jobs: 9 elements for 6 jobs give size 2 and 5
    // blocks, the last holding 1.
    const uint64_t blocks = (uint64_t(elementCount) + perBlock - 1) / perBlock;
    for (uint64_t i = 0; i < blocks; ++i)
    {
        ranges[i].startIndex = i * perBlock;
        ranges[i].rangeSize = i + 1 < blocks ? perBlock : uint64_t(elementCount) - (blocks - 1) * perBlock;
        ranges[i].rangesTotal = blocks;
    }
    return int(blocks);
}

int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int64_t elementCount, int64_t minimumPerJob)
{
    return ConfigureBlockRanges(ranges, elementCount, CalculateJobCountWithMinIndicesPerJob(elementCount, minimumPerJob));
}

namespace BlockRangeInternal
{
uint64_t GetSizeFromLastBlockRange(const BlockRange* ranges, int rangeCount)
{
    for (int i = rangeCount - 1; i >= 0; --i)
        if (ranges[i].rangeSize != 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    return 0;
}

// Takes one element off the back and returns its index: start 6, size 3 yields 8 and leaves size
// 2. Ranges up to floorRange stay untouched; -1 means those above are empty.
int64_t PopLastNodeIndex(BlockRange* ranges, int rangeCount, int floorRange)
{
    for (int i = rangeCount - 1; i > floorRange; --i)
    {
        if (ranges[i].rangeSize != 0)
        {
            --ranges[i].rangeSize;
            return int64_t(ranges[i].startIndex + ranges[i].rangeSize);
        }
    }
    return -1;
}
}

#pragma once
// Splitting index ranges into per-job blocks. Job counts follow the engine queue's worker count:
// at most 2 x workers + 2 jobs and never more than 16, so a caller's table of 16 BlockRanges is
// always large enough for ConfigureBlockRangesWithMinIndicesPerJob. Pure functions, any thread.
#include <cstddef>
#include <cstdint>

struct BlockRange
{
    uint64_t startIndex;
    uint64_t rangeSize;
    uint64_t rangesTotal; // the number of blocks of the whole split
};

enum
{
    kMaximumBlockRangeCount = 16
};

// min(ceil(n / m), 2w + 2, 16), 1 without workers; a minimum below 1 counts as 1.
int CalculateJobCountWithMinIndicesPerJob(int64_t elementCount, int64_t minimumPerJob);
int CalculateJobCountWithMinIndicesPerJob(int64_t elementCount, int64_t minimumPerJob, int workerCount);

// Blocks of ceil(n / j) elements, the last one taking the rest; returns the number of blocks,
// which may be below j (0 for no elements). A job count below 1 counts as 1.
int ConfigureBlockRanges(BlockRange* ranges, int64_t elementCount, int64_t jobCount);
int ConfigureBlockRangesWithMinIndicesPerJob(BlockRange* ranges, int64_t elementCount, int64_t minimumPerJob);

namespace BlockRangeInternal
{
// start + count of the last non-empty range (0 when all are empty).
uint64_t GetSizeFromLastBlockRange(const BlockRange* ranges, int rangeCount);
// Takes the last element of the last non-empty range after floorRange; -1 when there is none.
int64_t PopLastNodeIndex(BlockRange* ranges, int rangeCount, int floorRange);
}

struct BlockRangeJob
{
    uint64_t firstRange;
    uint64_t rangeCount;
    uint64_t userWord; // left to the caller
};

// Fills jobs of equal capacity with successive groups, a group spilling into the next job where
// the current one is full. Start it at job 0 with fill 0 and job 0's entry {0, 0}.
struct BlockRangeBalancedWorkload
{
    uint64_t currentJob = 0;
    uint64_t currentJobFill = 0;
    uint64_t groupCounter = 0;
    BlockRangeJob* jobs = nullptr;
    uint64_t jobCapacity = 0;
};

// Appends the group's ranges (starts relative to the group) and their group index to the two
// arrays (which hold room for them) and advances rangeCount; returns the first range index added
// and sets addedRanges.
template<typename RangeArray, typename IndexArray>
uint64_t AddGroupToWorkload(BlockRangeBalancedWorkload& workload, uint64_t groupSize, RangeArray& ranges,
                            IndexArray& groupIndices, uint64_t& addedRanges)
{
    const uint64_t first = ranges.size();
    uint64_t done = 0;
    while (done < groupSize && workload.jobCapacity > 0)
    {
        if (workload.currentJobFill >= workload.jobCapacity)
        {
            ++workload.currentJob;
            workload.jobs[workload.currentJob].firstRange = ranges.size();
            workload.jobs[workload.currentJob].rangeCount = 0;
            workload.currentJobFill = 0;
        }
        const uint64_t room = workload.jobCapacity - workload.currentJobFill;
        const uint64_t chunk = room < groupSize - done ? room : groupSize - done;
        BlockRange range;
        range.startIndex = done;
        range.rangeSize = chunk;
        range.rangesTotal = 0;
        ranges.push_back(range);
        groupIndices.push_back(workload.groupCounter);
        ++workload.jobs[workload.currentJob].rangeCount;
        done += chunk;
        workload.currentJobFill += chunk;
    }
    ++workload.groupCounter;
    addedRanges = ranges.size() - first;
    return first;
}

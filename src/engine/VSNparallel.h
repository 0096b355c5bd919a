// VSNparallel.h - running chunks of work on several threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vestrane {

// The number of threads the hardware runs at once (at least 1).
unsigned HardwareJobs() noexcept;

// The number of processors this process may run on (at least 1): fewer than
// HardwareJobs() where its affinity is restricted (taskset, cgroups).
unsigned AvailableCores() noexcept;

// Calls work(begin, end) for consecutive chunks of [0, count) of at most
// chunk items, on up to jobs threads (the calling thread included); returns
// when all are done. An exception from any chunk is rethrown here after the
// others have stopped taking chunks.
void ParallelChunks(std::size_t count, std::size_t chunk, unsigned jobs,
                    const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace vestrane

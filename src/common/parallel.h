// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace kalvinor {

// The number of threads the processing may use: the "Threads" setting, 0 meaning every core.
// Results never depend on it: parallel work writes disjoint outputs, and anything combined is
// combined in chunk order.
int WorkerThreads();
void SetWorkerThreads(int threads);
int HardwareThreads();

// Runs body(begin, end) over [0, count) in chunks of `grain` items, [k * grain, (k + 1) * grain)
// clipped to count, spread over the worker threads and the caller; returns when every chunk is
// done. The chunks are the same whatever the number of threads, so a caller may keep one partial
// result per chunk (index begin / grain) and combine them in order. Called from inside a chunk it
// runs serially. The first exception a chunk throws is rethrown here once all chunks are done.
void ParallelFor(int count, int grain, const std::function<void(int begin, int end)>& body);

// A grain that gives each thread a few chunks of a `count`-item loop (for loops whose chunks
// write disjoint outputs only: the chunks then vary with the thread count).
int BandGrain(int count);

}  // namespace kalvinor

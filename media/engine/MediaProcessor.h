// The media processor: the active terms, and the threads that tick them every 10 ms. There is one in the process.
#pragma once

#include "common/PointerList.h"

namespace zelmo {

class ClusterManager;
class LocalMediaTerm;
class TermMediaData;

/// Starts up to 64 media threads. With none, whoever calls MediaProcessor_Clock ticks every term.
void CreateMediaProcessor(unsigned threadCount);
/// Ends the threads and aborts the terms that are still active.
void DestroyMediaProcessor();

/// These three take the resources lock for writing. An echo tail of 0 means no echo canceller.
void AddTermToMediaProcessor(LocalMediaTerm& term, int payloadType, bool sendWhenIdle, int ecTailMs, int ecLatencyMs);
void UpdateTermInMediaProcessor(LocalMediaTerm& term, int payloadType, bool sendWhenIdle);
/// Does nothing for a term that the processor does not hold.
void RemoveTermFromMediaProcessor(LocalMediaTerm& term);

/// Moves `from`, with all that it is connected to, to the thread of `to`. The caller holds the write lock.
void JoinTermClusters(LocalMediaTerm& from, LocalMediaTerm& to);

/// One tick for the terms of the calling thread. It logs its failures, and allocates nothing in the steady state.
void MediaProcessor_Clock();

/// For whoever holds the resources lock: the active terms in the order of their adding, and the threads, or null.
const OwningPointerList<TermMediaData>& ActiveTerms();
const ClusterManager* CurrentClusterManager();

}  // namespace zelmo

// Which media thread serves which term. A tick reads a term's sources while it builds the term's frames, so connected
// terms form a cluster that is bound to one thread. Clusters merge and never split. All of this changes only under the
// resources write lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/PointerList.h"

namespace zelmo {

class Cluster;

class ClusterManager {
public:
    struct ThreadEntry {
        uint32_t threadId;
        int clusterCount = 0;
    };

    explicit ClusterManager(std::span<const uint32_t> threadIds);

    std::span<const ThreadEntry> Threads() const { return threads_; }
    /// The first of the threads that have the fewest clusters.
    ThreadEntry& LeastLoadedThread();

private:
    std::vector<ThreadEntry> threads_;
};

class ClusterMember {
public:
    ClusterMember() = default;
    ClusterMember(const ClusterMember&) = delete;

    virtual PointerList<ClusterMember> GetConnectedMembers() const = 0;
    virtual const std::string& GetName() const = 0;

    /// 0 outside any cluster.
    uint32_t MediaThreadId() const { return mediaThreadId_; }

    /// Founds a cluster on the least loaded thread, and pulls the clusters of all connected members into it.
    void JoinClusters(ClusterManager& manager);
    /// Pulls the other's cluster into this one's, unless it is the same.
    void Absorb(const ClusterMember& other);

protected:
    ~ClusterMember() { LeaveCluster(); }

private:
    friend class Cluster;

    void LeaveCluster();

    /// A cluster lives as long as it has members.
    std::shared_ptr<Cluster> cluster_;
    uint32_t mediaThreadId_ = 0;
};

}  // namespace zelmo

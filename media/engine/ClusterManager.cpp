#include "media/engine/ClusterManager.h"

#include <algorithm>

#include "common/Format.h"
#include "services/LiveObject.h"
#include "services/Log.h"

namespace zelmo {
namespace {

template <class... Names>
void LogPlacement(const char* format, const Names&... names) {
    ErrorLog()->Write(FormatString(format, names...), LogLevel::Verbose);
}

}  // namespace

class Cluster : public std::enable_shared_from_this<Cluster> {
public:
    explicit Cluster(ClusterManager& manager)
        : thread_(manager.LeastLoadedThread()), name_(FormatString("cluster%x[%i]", this, thread_.threadId)) {
        ++thread_.clusterCount;
        LogPlacement("(CM) created %s", name_);
    }

    ~Cluster() {
        --thread_.clusterCount;
        LogPlacement("(CM) destroyed %s", name_);
    }

    const std::string& Name() const { return name_; }

    void Add(ClusterMember& member) {
        members_.Add(&member);
        member.cluster_ = shared_from_this();
        member.mediaThreadId_ = thread_.threadId;
    }

    void Remove(ClusterMember& member) { members_.Remove(&member); }

    void JoinWith(Cluster& other) {
        if (&other == this)
            ThrowErrorIn("Cluster::JoinWith", "");
        const auto keptUntilEmpty = other.shared_from_this();
        for (ClusterMember* member : other.members_) {
            LogPlacement("(CM) %s moved from %s to %s", member->GetName(), other.name_, name_);
            Add(*member);
        }
    }

private:
    ClusterManager::ThreadEntry& thread_;
    const std::string name_;
    PointerList<ClusterMember> members_;
    LiveObject live_{this, "Cluster", "Cluster::Cluster"};
};

ClusterManager::ClusterManager(std::span<const uint32_t> threadIds) {
    for (const uint32_t id : threadIds)
        threads_.push_back({id});
}

ClusterManager::ThreadEntry& ClusterManager::LeastLoadedThread() {
    if (threads_.empty())
        ThrowErrorIn("Cluster::Cluster", "no threads registered");
    return *std::min_element(threads_.begin(), threads_.end(), [](const ThreadEntry& a, const ThreadEntry& b) {
        return a.clusterCount < b.clusterCount;
    });
}

void ClusterMember::JoinClusters(ClusterManager& manager) {
    std::make_shared<Cluster>(manager)->Add(*this);
    LogPlacement("(CM) %s created %s", GetName(), cluster_->Name());
    for (const ClusterMember* connected : GetConnectedMembers())
        Absorb(*connected);
}

void ClusterMember::Absorb(const ClusterMember& other) {
    if (cluster_ != other.cluster_)
        cluster_->JoinWith(*other.cluster_);
}

void ClusterMember::LeaveCluster() {
    if (cluster_)
        std::exchange(cluster_, nullptr)->Remove(*this);
}

}  // namespace zelmo

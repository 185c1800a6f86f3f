#pragma once

#include <functional>
#include <map>

namespace zelmo {

/// The undoing of the start-up steps that have run, which serves Destroy and a failed Create alike.
class TearDown {
public:
    /// In this order. Threads stop before what they use goes; the watchdog, the registry and the host's objects serve
    /// everything else and go last.
    enum class Stage {
        ReceiverThreads,
        MediaProcessor,
        Endpoints,
        TransportPool,
        Codec,
        PoolDump,
        ThreadPool,
        RecorderQueue,
        Stopped,
        Stack,
        Watchdog,
        UnfreedResources,
        Registry,
        Farewell,
        Host,
    };

    /// What the undoing serves, which its log lines name.
    enum class Purpose {
        Destroy,
        FailedCreate,
    };

    /// Within a stage, actions run in the order of their adding.
    void Add(Stage stage, std::function<void()> action) { actions_.emplace(stage, std::move(action)); }

    /// Runs and forgets every action. False when any failed, which is logged.
    bool Run(Purpose purpose);

private:
    std::multimap<Stage, std::function<void()>> actions_;
};

}  // namespace zelmo

#pragma once

#include "gateway/TearDown.h"
#include "services/MediaGatewayCommon.h"

namespace zelmo {

/// Starts every component and publishes it in Services(); returns what takes them down again. When a step fails, those
/// before it are undone and its failure passes on.
TearDown StartUp(HostObjects host);

}  // namespace zelmo

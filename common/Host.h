// The host interfaces, usable without qualification in our own namespace.
#pragma once

#include "interfaces/MediaGateway.h"

namespace zelmo {
using namespace Zelmo_SIP;
}

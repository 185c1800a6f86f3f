#include "stack/Osip.h"

#include <osipparser2/osip_parser.h>
#include <osipparser2/osip_port.h>

#include <mutex>

namespace zelmo::stack {

void InitializeOsip() {
    static std::once_flag once;
    std::call_once(once, [] {
        osip_trace_initialize_func(TRACE_LEVEL0, [](const char*, int, osip_trace_level_t, const char*, va_list) {});
        parser_init();
    });
}

}  // namespace zelmo::stack

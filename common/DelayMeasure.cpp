#include "common/DelayMeasure.h"

#include "common/Format.h"
#include "common/Guard.h"

namespace zelmo {

double CheckDelay(const char* objectName, const char* actionName, double warningMs, double criticalMs,
                  const DelayMeasure& record) {
    const double elapsedMs = record.ElapsedMs();
    if (elapsedMs <= warningMs || !record.log)
        return elapsedMs;

    const LogLevel level = elapsedMs > criticalMs ? LogLevel::Warning : LogLevel::Debug;
    IgnoreFailure([&] {
        record.log->Write(FormatString("critical delay = %dms in %s file %s line %i", elapsedMs, record.functionName,
                                       record.where.file_name(), record.where.line()),
                          level);
        if (objectName)
            record.log->Write(FormatString("\t\tdelay related object name = '%s'", objectName), level);
        if (actionName)
            record.log->Write(FormatString("\t\tdelay related action name = '%s'", actionName), level);
    });
    return elapsedMs;
}

}  // namespace zelmo

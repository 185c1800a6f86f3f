// Two views of the media threads, the connections and the terms. The caller holds the resources lock.
#pragma once

#include <string>

namespace zelmo {

void WriteMediaStatisticsToLog();

/// Appends three tables.
void WriteMediaStatusHtml(std::string& html);

}  // namespace zelmo

/*
 * Gathers threads, connections and active terms as rows, and renders them as log lines or as HTML
 * tables. Both views share the gathering functions and hand them a quoting function: the log takes
 * names and descriptions verbatim, the page escapes them. The rows are copies, but they are read
 * from the live lists, so the caller's lock must cover the whole call.
 */
#include "media/engine/MediaStatus.h"

#include "common/Format.h"
#include "media/engine/MediaProcessor.h"
#include "media/engine/TermMediaData.h"
#include "services/Log.h"

namespace zelmo {
namespace {

/// How a view shows names and descriptions, which callers can influence.
using Quote = std::string (*)(const std::string&);

struct ThreadRow {
    uint32_t threadId;
    int termCount;
    std::string names;  ///< each after a blank
};

struct ConnectionRow {
    int number;
    std::string from;
    int fromPayloadType;
    std::string to;
    int toPayloadType;
    bool rx;
};

std::vector<ThreadRow> ListThreads(Quote quote) {
    std::vector<ThreadRow> rows;
    // Without a cluster manager there are no media threads to list.
    if (!CurrentClusterManager())
        return rows;
    for (const auto& thread : CurrentClusterManager()->Threads()) {
        ThreadRow& row = rows.emplace_back(ThreadRow{thread.threadId, 0, {}});
        // All terms are searched again for each thread, so a thread without terms still gets a
        // row, with a count of 0. Two terms a and b give a count of 2 and both names, with a blank
        // in front of each.
        for (const auto& md : ActiveTerms()) {
            if (md->MediaThreadId() == thread.threadId) {
                ++row.termCount;
                row.names += " " + quote(md->GetName());
            }
        }
    }
    return rows;
}

std::vector<ConnectionRow> ListConnections(Quote quote) {
    std::vector<ConnectionRow> rows;
    // Only the destination lists are walked. A connection also stands in a source list at its
    // other end, and reading both would show it twice. A connection whose source is not active
    // does not appear.
    for (const auto& md : ActiveTerms()) {
        for (const bool rx : {true, false}) {
            for (const LocalMediaTerm* to : rx ? md->term.retransmittersRX : md->term.retransmittersTX) {
                // The number is the count of rows so far and runs on across terms: if the first
                // term has one RX and one TX destination, they get 0 and 1, and the next term goes
                // on with 2. A destination outside the media processor has no media data, so its
                // payload type is shown as None.
                rows.push_back({static_cast<int>(rows.size()), quote(md->GetName()), md->mediaCapability.payloadType,
                                quote(to->Name()),
                                to->mediaData ? to->mediaData->mediaCapability.payloadType : PayloadType::None, rx});
            }
        }
    }
    return rows;
}

/// The format takes the index, the name, the two frame counts and the description.
std::vector<std::string> FormatTerms(const char* format, Quote quote) {
    std::vector<std::string> rows;
    for (const auto& md : ActiveTerms()) {
        // The index is the row count before this row is added, so it starts at 0. The arguments
        // must keep this order, as both callers' formats rely on it.
        rows.push_back(FormatString(format, rows.size(), quote(md->GetName()), md->receivedFramesCount.load(),
                                    md->transmittedFramesCount.load(), quote(md->term.GetDescription())));
    }
    return rows;
}

std::string Verbatim(const std::string& text) {
    return text;
}

std::string EscapeHtml(const std::string& text) {
    // The position of a character here picks its entity from the array below, so the two must keep
    // the same order: '<' is at index 1 and gets the second entity.
    constexpr std::string_view kSpecial = "&<>\"'";
    constexpr const char* kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    std::string escaped;
    // Goes through the original text once, so the ampersand of an entity just added is not escaped
    // again.
    for (const char c : text) {
        if (const size_t index = kSpecial.find(c); index != std::string_view::npos)
            escaped += kEntities[index];
        else
            escaped += c;
    }
    return escaped;
}

void LogStatus(const std::string& line) {
    // The line goes in as an argument, not as the format, because a name in it may contain a
    // percent sign.
    Log(LogModule::Status, LogLevel::Debug, nullptr, "%s", line.c_str());
}

void LogThreads() {
    for (const ThreadRow& row : ListThreads(Verbatim))
        LogStatus(FormatString("media thread[%i] operates on %i terms: <%s>", row.threadId, row.termCount, row.names));
}

std::string TableStart() {
    return R"(<table border="1" cellpadding="3" cellspacing="3">)";
}

/// The table of the media threads.
std::string GetHtmlStatus() {
    std::string html = "<h4>media threads</h4> " + TableStart() +
                       "<tr><th>Thread Id</th> <th>Number of terms</th><th>Terms</th>  </tr> ";
    for (const ThreadRow& row : ListThreads(EscapeHtml))
        html += FormatString("<tr><td>%i</td><td>%i</td><td>%s</td></tr>", row.threadId, row.termCount, row.names);
    return html + "</table>";
}

}  // namespace

void WriteMediaStatisticsToLog() {
    LogStatus(std::string(74, '-') + "WriteMediaStatisticsToLog");
    LogThreads();
    LogStatus("current connections:");
    for (const ConnectionRow& row : ListConnections(Verbatim)) {
        LogStatus(FormatString("%i: %s \t---> %s (%s)\t (payload type %i --> %i)", row.number, row.from, row.to,
                               row.rx ? "RX" : "TX", row.fromPayloadType, row.toPayloadType));
    }
    LogStatus("current terms:");
    for (const std::string& row : FormatTerms("%i: %s (rx:%i tx:%i) %s", Verbatim))
        LogStatus(row);
    LogStatus(std::string(106, '-'));
}

void WriteMediaStatusHtml(std::string& html) {
    // Without media threads the page leaves out this table, heading included.
    if (CurrentClusterManager())
        html += GetHtmlStatus();
    html += "<h4>current connections</h4> " + TableStart() +
            "<tr><th>Number</th> <th>From</th><th>Codec</th><th>To</th><th>Codec</th>  <th>RX/TX</th>   </tr> ";
    for (const ConnectionRow& row : ListConnections(EscapeHtml)) {
        // Both names come escaped from ListConnections; escaping them here again would show the
        // entities as text.
        html +=
            FormatString(row.rx ? "<tr><td>%i</td><td>%s</td><td>%i</td><td>%s</td> <td>%i</td>  <td>RX</td> </tr>"
                                : "<tr> <td>%i</td><td>%s</td> <td>%i</td><td>%s</td> <td>%i</td>  <td>TX</td></tr>",
                         row.number, row.from, row.fromPayloadType, row.to, row.toPayloadType);
    }

    html += "</table>   <h4>current terms</h4>  " + TableStart() +
            " <tr><th>Number</th> <th>Name</th><th>Received frames count (x10ms)</th>"
            "<th>Transmitted frames count(x10ms)</th><th>Description</th>  </tr> ";
    for (const std::string& row :
         FormatTerms("<tr><td>%i</td><td>%s</td><td>%i</td><td>%i</td><td>%s</td></tr>", EscapeHtml))
        html += row;
    html += "</table>";
}

}  // namespace zelmo

#include <gmock/gmock.h>

#include "common/Format.h"
#include "media/engine/MediaProcessor.h"
#include "media/engine/MediaStatus.h"
#include "media/engine/TermMediaData.h"
#include "services/Resources.h"
#include "tests/host/Terms.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

ComPtr<ProbeTerm> Term(const std::string& name, bool activate = true) {
    return ProbeTerm::Make(name, PayloadType::Pcma, {}, activate);
}

std::string StatusPage(TestHost& host) {
    Bstr html;
    Require(host->GetStatusHtml(html.Put()), "GetStatusHtml");
    return html.Narrow();
}

TEST(TermGraph, ConnectionsAreMadeOnceAndGoWithEitherEnd) {
    TestHost host;
    host.StartByHand();
    const auto a = Term("a");
    auto b = Term("b");
    Connect(a, b);
    Connect(a, b);
    Connect(a, b, Connection::Tx);
    Connect(b, a);
    EXPECT_EQ(host.log->Count("<< created connection from a to b (RX)"), 1U);
    EXPECT_EQ(a->DestroyConnection(b.Get(), Connection::Rx), S_OK);
    EXPECT_EQ(a->DestroyConnection(b.Get(), Connection::Rx), S_OK);
    EXPECT_TRUE(a->retransmittersRX.IsEmpty() && a->retransmittersTX.Contains(b.Get()));

    EXPECT_EQ(a->CreateConnection(a.Get(), Connection::Rx), E_FAIL);
    EXPECT_EQ(a->CreateConnection(nullptr, Connection::Rx), E_FAIL);
    EXPECT_EQ(b->Destroy(), S_OK);
    b->ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
    EXPECT_THAT(host.log->Errors(),
                ElementsAre(HasSubstr(FormatStdString("cannot add term %lx to retransmitters of itself",
                                                      AddressOf(static_cast<LocalMediaTerm*>(a.Get())))),
                            HasSubstr("ProbeTerm::CreateConnectionInternal Assertion failed: destination != 0"),
                            HasSubstr("cannot activate aborted term b")));
    EXPECT_TRUE(a->retransmittersTX.IsEmpty() && a->SourceCount() == 0);

    Connect(a, b);
    b.Reset();
    EXPECT_TRUE(a->retransmittersRX.IsEmpty());
}

TEST(TermGraph, ClustersSpreadOverTheThreadsMergeAndNeverSplit) {
    TestHost host;
    host.Start();
    std::vector<ComPtr<ProbeTerm>> terms;
    const auto threadOf = [](const ComPtr<ProbeTerm>& term) {
        const auto threads = CurrentClusterManager()->Threads();
        return std::find_if(threads.begin(), threads.end(),
                            [&](const auto& entry) { return entry.threadId == term->mediaData->MediaThreadId(); }) -
               threads.begin();
    };
    for (int i = 0; i < 5; ++i) {
        terms.push_back(Term(std::to_string(i)));
        EXPECT_EQ(threadOf(terms.back()), i % 4);
    }
    Connect(terms[1], terms[2]);
    terms[1]->DestroyAllConnections();
    EXPECT_EQ(threadOf(terms[1]), 2);

    const auto late = Term("late", false);
    Connect(terms[2], late);
    Connect(late, terms[3], Connection::Tx);
    late->ActivateOrChangeMediaFlow(false, PayloadType::Pcma);
    EXPECT_THAT((std::vector{threadOf(late), threadOf(terms[1]), threadOf(terms[2]), threadOf(terms[3])}),
                testing::Each(1));
    EXPECT_EQ(host.log->Count("(CM) destroyed cluster"), 3U);
    EXPECT_THAT(StatusPage(host), HasSubstr("<td>4</td><td> 1 2 3 late</td></tr>"));

    // The first thread loses both of its clusters, so it has the fewest again.
    for (const int i : {0, 4})
        Finish(terms[i]);
    EXPECT_EQ(threadOf(Term("new")), 0);
}

TEST(TermGraph, TheStatisticsListTheThreadsAndNumberTheConnectionsAcrossTerms) {
    TestHost host;
    host.StartByHand();
    DestroyMediaProcessor();
    CreateMediaProcessor(4);
    const auto a = Term("a");
    const auto b = Term("b");
    const auto c = Term("c");
    Connect(a, b);
    Connect(a, b, Connection::Tx);
    Connect(b, c);
    host.log->Clear();
    {
        const ReadAccess access("test");
        WriteMediaStatisticsToLog();
    }
    std::vector<std::string> lines;
    for (const LogRecord& record : host.log->Find("")) {
        if (record.module == LogModule::Status)
            lines.push_back(record.text);
    }
    const auto thread = [](const std::string& terms) {
        return testing::MatchesRegex("media thread\\[[0-9]+\\] operates on " + terms);
    };
    EXPECT_THAT(
        lines, ElementsAre(std::string(74, '-') + "WriteMediaStatisticsToLog", thread("0 terms: <>"),
                           thread("0 terms: <>"), thread("3 terms: < a b c>"), thread("0 terms: <>"),
                           "current connections:", "0: a \t---> b (RX)\t (payload type 8 --> 8)",
                           "1: a \t---> b (TX)\t (payload type 8 --> 8)", "2: b \t---> c (RX)\t (payload type 8 --> 8)",
                           "current terms:", testing::StartsWith("0: a (rx:"), testing::StartsWith("1: b (rx:"),
                           testing::StartsWith("2: c (rx:"), std::string(106, '-')));
}

TEST(TermGraph, TheStatusPageListsConnectionsAndEscapesNames) {
    TestHost host;
    host.StartByHand();
    const auto caller = ProbeTerm::Make("<b>&\"", PayloadType::G729, Bytes(20));
    const auto waiting = Term("waiting", false);
    Connect(caller, waiting);
    Connect(caller, waiting, Connection::Tx);
    host.Tick(3);
    const std::string name = "<td>&lt;b&gt;&amp;&quot;</td>";
    EXPECT_THAT(StatusPage(host),
                testing::AllOf(testing::StartsWith("<p><h3>Media processor status</h3><h4>"),
                               HasSubstr("<tr><td>0</td>" + name + "<td>18</td><td>waiting</td> <td>-1</td>  <td>RX"),
                               HasSubstr("<tr> <td>1</td>" + name + " <td>18</td><td>waiting</td> <td>-1</td>  <td>TX"),
                               testing::EndsWith(name + "<td>2</td><td>0</td><td></td></tr></table></p>")));
}

TEST(TermGraph, AMediaCallbackCannotChangeTheGraphButMayReleaseItsTerm) {
    TestHost host;
    host.Start();
    const auto events = MakeCom<PlayerEvents>();
    ComPtr<ILocalMediaTerm> player;
    events->onEndOfFile = [&] {
        ComPtr<IDelayChannel> channel;
        EXPECT_EQ(player->Destroy(), E_FAIL);
        EXPECT_EQ(host->CreateDelayChannel(Bstr("channel"), channel.Put()), E_FAIL);
        EXPECT_EQ(host->LockMedia(nullptr), E_FAIL);
        EXPECT_EQ(host->UnlockMedia(nullptr), E_FAIL);
        EXPECT_EQ(host->HandleEvents(0, nullptr, nullptr), E_FAIL);
        EXPECT_THAT(StatusPage(host), HasSubstr("file[image]"));
        player.Reset();
    };
    host->LockMedia(nullptr);
    player = MakeMemoryPlayer(host, Bytes(80), *events);
    host->UnlockMedia(nullptr);

    EXPECT_TRUE(WaitUntil([&] { return ReferenceCount(*events) == 1; }));
    host.Stop();
    EXPECT_EQ(events->endsOfFile, 1);
    EXPECT_EQ(host.log->Count("media cannot be changed from a media callback"), 3U);
    EXPECT_EQ(host.log->Count("exception in LocalPlayer::dtor2 Assertion failed: state != active"), 1U);
    EXPECT_EQ(host.log->Count("is being destroyed in active state"), 1U);
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
}

TEST(TermGraph, ATermThatIsStoppedWhileItsDestroyOrLastReleaseWaitsStillGoes) {
    TestHost host;
    host.StartByHand();
    auto destroyed = Term("destroyed");
    auto released = Term("released");
    LocalMediaTerm* const terms[] = {destroyed.Get(), released.Get()};
    {
        host->LockMedia(nullptr);
        const std::jthread destroyer([&] { EXPECT_EQ(destroyed->Destroy(), S_OK); });
        const std::jthread releaser([&] { released.Reset(); });
        EXPECT_TRUE(host.log->WaitFor(">> WaitToWriteResources() LocalMediaTerm::AbortMediaFlow", 2));
        // As the gateway's Destroy does.
        for (LocalMediaTerm* term : terms)
            term->AbortMediaFlow();
        host->UnlockMedia(nullptr);
    }
    destroyed.Reset();
    host.Stop();
    EXPECT_THAT(host.log->Errors(), IsEmpty());
    EXPECT_EQ(host.log->Count("no unfreed resources"), 1U);
}

TEST(TermGraph, AudioArrivesWholeWhileOtherThreadsRewireAroundIt) {
    TestHost host;
    host.log->keptLevel = LogLevel::Info;
    host.Start();
    const Bytes audio = Encode(PayloadType::Pcma, SpeechLasting(1));
    const auto source = ProbeTerm::Make("source", PayloadType::Pcma, audio, false);
    const auto sink = Term("sink");
    Connect(source, sink);
    source->ActivateOrChangeMediaFlow(false, PayloadType::Pcma);

    const auto rewire = [&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const auto other = ProbeTerm::Make("other", PayloadType::G729);
            Connect(source, other);
            Connect(sink, other, Connection::Tx);
        }
    };
    const std::jthread first(rewire);
    const std::jthread second(rewire);
    EXPECT_TRUE(WaitUntil([&] { return sink->Sent().size() == audio.size(); }));
    EXPECT_EQ(sink->Sent(), audio);
    EXPECT_THAT(host.log->Errors(), IsEmpty());
}

}  // namespace
}  // namespace zelmo::test

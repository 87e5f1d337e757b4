// The SQL-92 parser against a peer, in one run: parse plus one-line write of the realistic corpus
// the tests use, per byte, over libpg_query's bare parse (its raw parse tree in a memory context
// it frees, no output) of the same statements. Target: at most 0.5. Then the first pass, what
// a one-shot caller sees, over the steady state. Target: at most 1.2.
//
// The peer reads PostgreSQL's dialect, so the few spellings it lacks (ODBC date escapes,
// numbered and named parameters) are given to it in its own form of the same length class;
// statements it still rejects would be left out of both sides (the count is printed).
//
// The first pass runs in fresh child processes: each parses and writes the corpus on a thread
// of its own, cold (no per-thread pool, arena, cache or memory of explored shapes made yet),
// on a few more fresh threads, then on one thread until steady, and last once more on that
// warm thread with only the memory of explored shapes emptied. The first-pass ratio is the
// median over children of a fresh thread's first pass over the steady pass; the others show
// how much of it the machine's cold caches make. All are CPU times of the thread. The same
// children run once more with all their threads kept on the core the child started on: a fresh
// thread the scheduler puts on an idle core meets that core's cold caches and branch
// predictors, which no parser change removes, and the pinned figure leaves them out. The peer's
// bare parse is measured the same way, in children of its own, for the machine's share. The peer
// comparison runs rounds alternating between the two parsers (the fastest of a few batches
// each) and reports the median round, since the machine is shared.
//
//   bench_parser_peer                 the comparison
//   bench_parser_peer --first-pass [pinned|free] [peer|own]  one child's measurement:
//                                      "process_first_ns thread_first_ns steady_ns forgotten_ns"
//   bench_parser_peer --profile N [T]  N passes of parse and write on each of T fresh threads
//                                      (default 1) and nothing else, for a profiler
#include <pg_query.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/SQL92Pars.h"
#include "sqlengine/znExploreMemo.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/realistic_statements.h"

extern char** environ;

// libpg_query's bare parse, declared as its internal header does (that header needs the
// server's headers, which the package does not ship).
extern "C" {
struct PgQueryRawParse {
    void* Tree;
    char* StderrBuffer;
    PgQueryError* Error;
};
PgQueryRawParse pg_query_raw_parse(const char* input);
void* pg_query_enter_memory_context();
void pg_query_exit_memory_context(void* context);
void pg_query_free_error(PgQueryError* error);
}

namespace {

// The thread's CPU time: a pass is short, and a shared machine preempts it now and then.
double CpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The peer's spelling of a corpus statement.
std::string PeerForm(std::string text) {
    text = Replaced(text, "{d '", "date '");
    text = Replaced(text, "'}", "'");
    text = Replaced(text, "?1", "$1");
    text = Replaced(text, ":ref", "$2");
    return text;
}

bool PeerParse(const std::string& text) {
    void* context = pg_query_enter_memory_context();
    PgQueryRawParse result = pg_query_raw_parse(text.c_str());
    pg_query_exit_memory_context(context);
    std::free(result.StderrBuffer);
    const bool ok = result.Error == nullptr;
    if (result.Error) pg_query_free_error(result.Error);
    return ok;
}

TznSQL92SyntaxProvider& Dialect() {
    static TznSQL92SyntaxProvider provider;
    return provider;
}

// Parse and one-line write; the tree is freed as the peer's memory context is.
std::size_t OwnParseAndWrite(const std::string& text) {
    std::unique_ptr<TSQLSelectStatement> statement = Dialect().ParseSelectStatement(text);
    return statement->GetSQL().size();
}

struct TCorpus {
    std::vector<std::string> Own, Peer;
    std::size_t OwnBytes = 0, PeerBytes = 0;
    int Left = 0;  // statements the peer rejects, left out
};

TCorpus Corpus() {
    TCorpus corpus;
    for (const std::string& text : sql92corpus::RealisticStatements()) {
        const std::string peer = PeerForm(text);
        if (!PeerParse(peer)) {
            ++corpus.Left;
            continue;
        }
        corpus.Own.push_back(text);
        corpus.Peer.push_back(peer);
        corpus.OwnBytes += text.size();
        corpus.PeerBytes += peer.size();
    }
    return corpus;
}

// One pass over the statements, in nanoseconds.
template <class Parse>
double Pass(const std::vector<std::string>& texts, Parse parse) {
    std::size_t sink = 0;
    const double start = CpuNanoseconds();
    for (const std::string& text : texts) sink += parse(text);
    const double ns = CpuNanoseconds() - start;
    if (sink == 0) std::abort();  // keeps the work observable
    return ns;
}

std::size_t PeerWork(const std::string& text) { return PeerParse(text) ? text.size() : 0; }

// The fastest pass of many batches of passes, per pass.
template <class Parse>
double Steady(const std::vector<std::string>& texts, Parse parse, int batches, int passes) {
    double best = 1e300;
    for (int b = 0; b < batches; ++b) {
        double ns = 0;
        for (int p = 0; p < passes; ++p) ns += Pass(texts, parse);
        best = std::min(best, ns / passes);
    }
    return best;
}

// Runs the work on a thread of its own, which starts with no per-thread pool, arena, cache or
// memory of the parser.
template <class Work>
void OnFreshThread(Work work) {
    std::thread(work).join();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One child's first-pass figures for a parser: parse is the own parser (parse and write) or
// the peer (bare parse), each measured in children of its own so neither warms the other.
template <class Parse>
int FirstPassChild(bool pinned, Parse parse, const std::vector<std::string>& texts,
                   bool own) {
    if (pinned) {
        // Threads made from here on inherit the mask.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    double processFirst = 0, steady = 0, forgotten = 0;
    std::vector<double> threadFirsts;
    OnFreshThread([&] { processFirst = Pass(texts, parse); });
    for (int i = 0; i < 5; ++i)
        OnFreshThread([&] { threadFirsts.push_back(Pass(texts, parse)); });
    OnFreshThread([&] {
        for (int i = 0; i < 200; ++i) Pass(texts, parse);
        steady = Steady(texts, parse, 50, 5);
        // The thread warm, only the memory of explored shapes empty: the parser's own cold
        // path without the machine's cold caches.
        if (own) TznExploreMemo::ForGrammar(typeid(SQL92Parser)).Clear();
        forgotten = Pass(texts, parse);
    });
    std::printf("%.0f %.0f %.0f %.0f\n", processFirst, Median(threadFirsts), steady, forgotten);
    return 0;
}

int FirstPassChild(bool pinned, bool peer) {
    if (peer) {
        std::vector<std::string> texts;
        for (const std::string& text : sql92corpus::RealisticStatements())
            texts.push_back(PeerForm(text));
        return FirstPassChild(pinned, PeerWork, texts, false);
    }
    // The provider exists before the first parse, as a caller's control has made it.
    Dialect();
    const std::vector<std::string> texts(sql92corpus::RealisticStatements());
    return FirstPassChild(pinned, OwnParseAndWrite, texts, true);
}

struct TFirstPass {
    double Process = 0, Thread = 0, Steady = 0, Forgotten = 0;
};

// Runs this program as a first-pass child; its answer, or nothing.
bool RunFirstPassChild(TFirstPass& result, bool pinned, bool peer = false) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    std::string self = "/proc/self/exe", flag = "--first-pass", pin = pinned ? "pinned" : "free",
                which = peer ? "peer" : "own";
    char* argv[] = {self.data(), flag.data(), pin.data(), which.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[256];
        for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<std::size_t>(got));
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(channel[0]);
    return std::sscanf(output.c_str(), "%lf %lf %lf %lf", &result.Process, &result.Thread,
                       &result.Steady, &result.Forgotten) == 4 &&
           result.Steady > 0;
}

int Compare() {
    const TCorpus corpus = Corpus();
    std::printf("corpus: %zu statements, %zu bytes (%zu in the peer's spelling); %d left out "
                "as the peer rejects them\n",
                corpus.Own.size(), corpus.OwnBytes, corpus.PeerBytes, corpus.Left);
    // Rounds alternate between the two, each round's ratio from back-to-back figures, so that
    // both see the same machine; the median round is reported.
    std::vector<double> owns, peers, ratios;
    for (int round = 0; round < 41; ++round) {
        const double own = Steady(corpus.Own, OwnParseAndWrite, 5, 10) / double(corpus.OwnBytes);
        const double peer = Steady(corpus.Peer, PeerWork, 5, 10) / double(corpus.PeerBytes);
        if (round == 0) continue;  // warming both
        owns.push_back(own);
        peers.push_back(peer);
        ratios.push_back(own / peer);
    }
    const double ownPerByte = Median(owns), peerPerByte = Median(peers);
    std::printf("parse + one-line write: %.2f ns/byte (%.0f MB/s)\n", ownPerByte,
                1e3 / ownPerByte);
    std::printf("libpg_query bare parse: %.2f ns/byte (%.0f MB/s)\n", peerPerByte,
                1e3 / peerPerByte);
    std::printf("ratio to libpg_query: %.2f (target at most 0.5)\n\n", Median(ratios));

    std::vector<double> threadRatios, processRatios, forgottenRatios, threadFirsts,
        processFirsts, steadies;
    for (int i = 0; i < 9; ++i) {
        TFirstPass pass;
        if (!RunFirstPassChild(pass, false)) continue;
        threadRatios.push_back(pass.Thread / pass.Steady);
        processRatios.push_back(pass.Process / pass.Steady);
        forgottenRatios.push_back(pass.Forgotten / pass.Steady);
        threadFirsts.push_back(pass.Thread);
        processFirsts.push_back(pass.Process);
        steadies.push_back(pass.Steady);
    }
    if (steadies.empty()) {
        std::printf("first pass: no child answered\n");
        return 1;
    }
    std::printf("one pass over the corpus, CPU time, medians of %zu processes: steady %.1f us; "
                "first on a fresh thread %.1f us; first in the process %.1f us\n",
                steadies.size(), Median(steadies) / 1e3, Median(threadFirsts) / 1e3,
                Median(processFirsts) / 1e3);
    std::printf("first-pass ratio: %.2f (target at most 1.2)\n", Median(threadRatios));
    std::printf("first pass in a fresh process over steady: %.2f (cold code and machine caches "
                "included)\n", Median(processRatios));
    std::printf("pass with the memory of explored shapes emptied, thread warm, over steady: "
                "%.2f\n", Median(forgottenRatios));

    std::vector<double> pinnedRatios;
    for (int i = 0; i < 9; ++i) {
        TFirstPass pass;
        if (RunFirstPassChild(pass, true)) pinnedRatios.push_back(pass.Thread / pass.Steady);
    }
    if (!pinnedRatios.empty())
        std::printf("first-pass ratio with each child's threads kept on one core (the cold "
                    "cores a fresh thread may land on left out): %.2f\n",
                    Median(pinnedRatios));

    // The same measurement of the peer shows how much of a fresh thread's first pass the
    // machine makes, whatever parser runs.
    std::vector<double> peerRatios, peerProcessRatios, peerPinnedRatios;
    for (int i = 0; i < 9; ++i) {
        TFirstPass pass;
        if (RunFirstPassChild(pass, false, true)) {
            peerRatios.push_back(pass.Thread / pass.Steady);
            peerProcessRatios.push_back(pass.Process / pass.Steady);
        }
        if (RunFirstPassChild(pass, true, true))
            peerPinnedRatios.push_back(pass.Thread / pass.Steady);
    }
    if (!peerRatios.empty() && !peerPinnedRatios.empty())
        std::printf("libpg_query measured the same way: first-pass ratio %.2f; in a fresh "
                    "process %.2f; kept on one core %.2f\n",
                    Median(peerRatios), Median(peerProcessRatios), Median(peerPinnedRatios));
    return 0;
}

}  // namespace

// For profilers: the given number of passes on each of the given number of fresh threads in
// turn, and nothing else.
int Profile(int passes, int threads) {
    Dialect();
    const std::vector<std::string> texts(sql92corpus::RealisticStatements());
    for (int t = 0; t < threads; ++t)
        OnFreshThread([&] {
            for (int i = 0; i < passes; ++i) Pass(texts, OwnParseAndWrite);
        });
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--first-pass")
        return FirstPassChild(argc > 2 && std::string(argv[2]) == "pinned",
                              argc > 3 && std::string(argv[3]) == "peer");
    if (argc > 2 && std::string(argv[1]) == "--profile")
        return Profile(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 1);
    return Compare();
}

// The container's state files under several processes at once: saves of the same file race
// each other and a reader, as hosts sharing one state file do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>

#include "host/container/PersistFiles.h"
#include "platform/com/ComString.h"

namespace fs = std::filesystem;

namespace {

// A bag large enough that its file is written in many pieces, stamped with its writer.
ComPtr<TMemoryPropertyBag> StampedBag(int writer, int round) {
    auto bag = TMemoryPropertyBag::Create();
    TVariant w = TVariant::I4(writer), r = TVariant::I4(round);
    TVariant pad = TVariant::Str(std::string(200000 + writer * 1000, char('a' + writer)));
    bag->Write(u"Writer", &w);
    bag->Write(u"Round", &r);
    bag->Write(u"Padding", &pad);
    return bag;
}

// Whether a loaded bag is one writer's whole bag.
bool Whole(const TMemoryPropertyBag& bag) {
    const auto* w = bag.FindEntry("Writer");
    const auto* pad = bag.FindEntry("Padding");
    if (!w || !pad || w->Value.vt != VT_I4 || pad->Value.vt != VT_BSTR) return false;
    const std::string text = Utf8FromBstr(pad->Value.bstrVal);
    const int writer = w->Value.lVal;
    return text == std::string(200000 + writer * 1000, char('a' + writer));
}

TEST(StateFile, EightProcessesSaveWhileAnotherLoads) {
    char dir[] = "/tmp/tessaly-state-race-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const fs::path file = fs::path(dir) / "shared.bag";
    ASSERT_TRUE(SaveBagFile(file, *StampedBag(0, 0).Get()));
    constexpr int kWriters = 8, kRounds = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int r = 0; r < kRounds; ++r)
                if (!SaveBagFile(file, *StampedBag(w, r).Get())) ++failed;
            ::_exit(failed > 0 ? 1 : 0);
        }
        writers.push_back(pid);
    }
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Loads until the writers are done (the parent stops it), counting loads that are not
        // one writer's whole file.
        int bad = 0;
        for (int i = 0; i < 100000; ++i) {
            ComPtr<TMemoryPropertyBag> bag;
            if (!LoadBagFile(file, bag) || !Whole(*bag.Get())) ++bad;
            if (::getppid() == 1 || ::access((fs::path(dir) / "stop").c_str(), F_OK) == 0) break;
        }
        ::_exit(bad > 0 ? 1 : 0);
    }
    int failedWriters = 0;
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedWriters;
    }
    std::ofstream(fs::path(dir) / "stop").flush();
    int status = 0;
    ::waitpid(reader, &status, 0);
    EXPECT_EQ(failedWriters, 0) << "every save succeeds";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "every load sees one writer's whole file";
    ComPtr<TMemoryPropertyBag> last;
    ASSERT_TRUE(LoadBagFile(file, last));
    EXPECT_TRUE(Whole(*last.Get()));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "shared.bag" || e.path().filename() == "stop")
            << "left behind: " << e.path();
    fs::remove_all(dir);
}

}  // namespace

// The embedded engine between connections: it stays loaded for the life of the process.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "DbTestSupport.h"
#include "db/Query.h"
#include "platform/Process.h"

namespace {

using namespace std::chrono_literals;

// Whether the embedded engine's library is mapped into this process.
bool EngineLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libEngine") != std::string::npos) return true;
    return false;
}

int CountRows(db::FDConnection& connection) {
    db::FDQuery query(nullptr);
    query.SetConnection(&connection);
    query.SetSQL("SELECT COUNT(*) FROM RDB$DATABASE");
    query.Open();
    return query.Fields(0).AsInteger();
}

class EngineTest : public FreshDatabaseTest {};

} // namespace

// Released after the last detach, the engine unloads itself a minute later, and a
// connect that meets that unload fails with "connection shutdown" (the service's ticks
// come a minute apart). Kept loaded, there is no unload to meet.
TEST_F(EngineTest, StaysLoadedPastItsIdleTimeOutAfterTheLastDisconnect) {
    ASSERT_EQ(CountRows(fd), 1);
    fd.Disconnect();
    ASSERT_TRUE(EngineLoaded());
    std::this_thread::sleep_for(63s);
    EXPECT_TRUE(EngineLoaded());
    EXPECT_EQ(CountRows(fd), 1);
}

// With no connection open, the file is free for another process (a backup tool, the
// suite's programs) although the engine stays loaded.
TEST_F(EngineTest, ADisconnectedDatabaseIsFreeForAnotherProcess) {
    ASSERT_EQ(CountRows(fd), 1);
    fd.Disconnect();
    const auto script = folder.path() / "consulta.sql";
    testsupport::WriteFile(script, "SELECT 1 FROM RDB$DATABASE;\n");
    EXPECT_EQ(platform::RunProcess("isql-fb", {"-q", "-b", "-u", "SYSDBA", "-p", testsupport::kSenhaBanco, "-i",
                                               script.string(), file.string()},
                                   ""),
              0);
}

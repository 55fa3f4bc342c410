/*
 * Tests db::LocateDatabase, which splits a connection string into server and path, and
 * db::BackupDatabase and db::RestoreDatabase run on a database this process keeps open. The
 * fixture puts two rows with non-ASCII text into table T. The results are checked by restoring
 * with the external gbak tool or by reading T through a new connection with Rows. The failure
 * tests check that neither a backup file nor a partly restored database is left behind.
 */
#include "db/Services.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DbTestSupport.h"
#include "db/Query.h"
#include "platform/Process.h"

namespace {

namespace fs = std::filesystem;

// A database with rows, held open by this process's connection while it is backed up.
class ServicesTest : public FreshDatabaseTest {
protected:
    // Every backup and restore below must reproduce these two rows, accented text included.
    void SetUp() override {
        Exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))");
        Exec("INSERT INTO T VALUES (1, 'Ação')");
        Exec("INSERT INTO T VALUES (2, 'Pão de queijo')");
    }
    void Exec(const std::string& sql) {
        db::FDQuery query(nullptr);
        query.SetConnection(&fd);
        query.SetSQL(sql);
        query.ExecSQL();
    }
    // The rows of T in the database file, read through a connection of its own.
    static std::string Rows(const fs::path& database) {
        // A connection separate from fd, so the rows are read from the file named, not through the
        // fixture's open connection.
        db::FDConnection connection;
        connection.Params.SetValue("Database", database.string());
        connection.Params.SetValue("User_Name", "SYSDBA");
        db::FDQuery query(nullptr);
        query.SetConnection(&connection);
        query.SetSQL("SELECT ID, NOME FROM T ORDER BY ID");
        query.Open();
        std::string rows;
        // Each row becomes "ID=NOME;", so the fixture's rows give "1=Ação;2=Pão de queijo;".
        for (; !query.Eof(); query.Next()) rows += query.Fields(0).AsString() + "=" + query.Fields(1).AsString() + ";";
        return rows;
    }
    static int Gbak(const std::vector<std::string>& arguments) {
        // Gives gbak's exit code, or -1 when RunProcess returns no value.
        return platform::RunProcess("gbak", arguments, {}).value_or(-1);
    }

    fs::path backup = folder.path() / "DADOS.FBK";
};

TEST(LocateDatabase, TellsServerPathsFromLocalFiles) {
    struct Case {
        const char* database;
        const char* port;
        const char* server;
        const char* path;
    };
    // A port is added only to a server named without one ("servidor:" with "3050" gives
    // "servidor/3050"). A port already in the string wins, an empty port adds none, a bare local
    // Windows path turns into a slash path with no server, and leading spaces are dropped.
    const Case cases[] = {
        {"/srv/base/DADOS.FDB", "", "", "/srv/base/DADOS.FDB"},
        {"C:\\Base\\DADOS.FDB", "3050", "", "/Base/DADOS.FDB"},
        {"servidor:C:\\Base\\DADOS.FDB", "", "servidor", "C:\\Base\\DADOS.FDB"},
        {"servidor/3051:C:\\Base\\DADOS.FDB", "3050", "servidor/3051", "C:\\Base\\DADOS.FDB"},
        {"servidor:/srv/base/DADOS.FDB", "3050", "servidor/3050", "/srv/base/DADOS.FDB"},
        {"  127.0.0.1:DADOS", "", "127.0.0.1", "DADOS"},
    };
    for (const auto& c : cases) {
        const db::DatabaseLocation location = db::LocateDatabase(c.database, c.port);
        EXPECT_EQ(location.server, c.server) << c.database;
        EXPECT_EQ(location.path, c.path) << c.database;
    }
}

TEST_F(ServicesTest, BacksUpADatabaseThisProcessHoldsIntoAFileGbakRestores) {
    // The target already exists with other content and full permissions, so the test also shows
    // that the backup replaces it and narrows its mode.
    testsupport::WriteFile(backup, "an older file");
    fs::permissions(backup, fs::perms::all);
    db::BackupDatabase(file.string(), backup.string(), "SYSDBA", testsupport::kSenhaBanco);
    // Every customer's data: the logs' mode.
    EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const fs::path restored = folder.path() / "RESTAURADO.FDB";
    // gbak -c builds a new database from the file; exit code 0 and the rows read back show it is a
    // valid backup.
    ASSERT_EQ(Gbak({"-c", backup.string(), restored.string(), "-user", "SYSDBA"}), 0);
    EXPECT_EQ(Rows(restored), "1=Ação;2=Pão de queijo;");
}

TEST_F(ServicesTest, RestoresAGbakBackupIntoANewDatabaseOnly) {
    db::BackupDatabase(file.string(), backup.string(), "SYSDBA", testsupport::kSenhaBanco);
    const fs::path restored = folder.path() / "NOVO.FDB";
    db::RestoreDatabase(backup.string(), restored.string(), "SYSDBA", testsupport::kSenhaBanco);
    EXPECT_EQ(Rows(restored), "1=Ação;2=Pão de queijo;");

    // An existing database is left as it is.
    const auto size = fs::file_size(file);
    // Restoring onto an existing database must throw; the size and rows checked afterwards show
    // the file untouched.
    EXPECT_THROW(db::RestoreDatabase(backup.string(), file.string(), "SYSDBA", testsupport::kSenhaBanco),
                 db::DatabaseError);
    EXPECT_EQ(fs::file_size(file), size);
    EXPECT_EQ(Rows(file), "1=Ação;2=Pão de queijo;");
}

TEST_F(ServicesTest, AFailedBackupLeavesNoFileBehind) {
    struct Case {
        const char* nome;
        std::string database;
    };
    const Case cases[] = {
        {"missing database", (folder.path() / "NADA.FDB").string()},
        {"server that does not answer", "127.0.0.1/1:" + file.string()},
    };
    for (const auto& c : cases) {
        // A stale file is written in every round, so the check below shows that a failed backup
        // removes an existing file, not only that it creates none.
        testsupport::WriteFile(backup, "stale backup of yesterday");
        try {
            db::BackupDatabase(c.database, backup.string(), "SYSDBA", testsupport::kSenhaBanco);
            ADD_FAILURE() << c.nome << ": no error";
        } catch (const db::DatabaseError& e) {
            // The error must carry a non-empty message.
            EXPECT_NE(std::string(e.what()), "") << c.nome;
        }
        EXPECT_FALSE(fs::exists(backup)) << c.nome;
    }
}

TEST_F(ServicesTest, AFailedRestoreLeavesNoHalfDatabase) {
    db::BackupDatabase(file.string(), backup.string(), "SYSDBA", testsupport::kSenhaBanco);
    const fs::path cut = folder.path() / "CORTADO.FBK";
    // Half of a valid backup, so the restore fails partway through the data.
    testsupport::WriteFile(cut, testsupport::ReadFile(backup).substr(0, fs::file_size(backup) / 2));
    const fs::path restored = folder.path() / "NOVO.FDB";
    EXPECT_THROW(db::RestoreDatabase(cut.string(), restored.string(), "SYSDBA", testsupport::kSenhaBanco),
                 db::DatabaseError);
    EXPECT_FALSE(fs::exists(restored));
    // The place is free for the next restore.
    db::RestoreDatabase(backup.string(), restored.string(), "SYSDBA", testsupport::kSenhaBanco);
    EXPECT_EQ(Rows(restored), "1=Ação;2=Pão de queijo;");
}

} // namespace

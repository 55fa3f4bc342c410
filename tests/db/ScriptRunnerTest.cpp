/*
 * Tests db::ScriptRunner against the fresh database that FreshDatabaseTest provides. They cover
 * splitting a script into statements across comments, quoted terminators and SET TERM changes,
 * refusing malformed scripts before anything runs, stopping at a failing statement, and running
 * the schema scripts on new files. Each test sets a script, calls ValidateAll and/or ExecuteAll,
 * then reads the result back through separate FDQuery objects on the fixture's connection fd.
 */
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/Query.h"
#include "db/ScriptRunner.h"

namespace {

class ScriptRunnerTest : public FreshDatabaseTest {
protected:
    // Reads the row count through its own query on fd, so it sees what the runner's statements
    // left behind; the table name is pasted into the SQL as given.
    int Count(const std::string& table) {
        db::FDQuery query(nullptr);
        query.SetConnection(&fd);
        query.SetSQL("SELECT COUNT(*) FROM " + table);
        query.Open();
        return query.Fields(0).AsInteger();
    }
    // Bound to the fixture's connection for the whole test; each test replaces its script through
    // SetScript.
    db::ScriptRunner runner{fd};
};

TEST_F(ScriptRunnerTest, RunsStatementsAcrossTerminatorChangesCommentsAndQuotes) {
    runner.SetScript(
        "SET SQL DIALECT 3;\n"
        "/* a comment; with a terminator */\n"
        "CREATE TABLE A (ID INTEGER, T VARCHAR(20)); -- another; one\n"
        "COMMIT;\n"
        "INSERT INTO A VALUES (1, 'x;y');\n"
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS\n"
        "DECLARE VARIABLE N INTEGER = 2;\n"
        "BEGIN\n"
        "  INSERT INTO A VALUES (:N, 'ç');\n"
        "END^\n"
        "SET TERM ; ^\n"
        "INSERT INTO A VALUES (3, NULL);\n");
    // A ';' sits inside a block comment, a line comment, a quoted literal and an EXECUTE BLOCK
    // body here, and none of them may end a statement.
    ASSERT_TRUE(runner.ValidateAll());
    EXPECT_EQ(runner.Statements().size(), 6u);  // SET TERM lines are no statements
    ASSERT_TRUE(runner.ExecuteAll());
    // Three rows: 1 from the plain insert, 2 from the block's variable N and 3 with a NULL T.
    EXPECT_EQ(Count("A"), 3);
    db::FDQuery query(nullptr);
    query.SetConnection(&fd);
    query.SetSQL("SELECT T FROM A ORDER BY ID");
    query.Open();
    // Row 1 keeps the semicolon inside its literal and row 2 its non-ASCII character, so splitting
    // changed neither quoting nor encoding.
    EXPECT_EQ(query.FieldByName("T").AsString(), "x;y");
    query.Next();
    EXPECT_EQ(query.FieldByName("T").AsString(), "ç");
}

TEST_F(ScriptRunnerTest, AMalformedScriptIsRefusedBeforeAnythingRuns) {
    const char* scripts[] = {
        "CREATE TABLE B (ID INTEGER); INSERT INTO B VALUES (1)",        // last statement unterminated
        "CREATE TABLE B (ID INTEGER); INSERT INTO B VALUES ('x);",     // open quote
        "CREATE TABLE B (ID INTEGER); /* never closed ;",               // open comment
        "SET TERM;\nCREATE TABLE B (ID INTEGER);",                      // SET TERM without terminator
    };
    // Each script begins with a well-formed CREATE TABLE B, so B's absence checked below shows
    // that ExecuteAll ran nothing of a script it refused.
    for (const char* script : scripts) {
        runner.SetScript(script);
        EXPECT_FALSE(runner.ValidateAll()) << script;
        EXPECT_FALSE(runner.ExecuteAll()) << script;
    }
    db::FDQuery query(nullptr);
    query.SetConnection(&fd);
    query.SetSQL("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B'");
    query.Open();
    EXPECT_EQ(query.Fields(0).AsInteger(), 0);
}

TEST_F(ScriptRunnerTest, AFailingStatementIsReportedAndRaisedAfterTheOnesBeforeItWereCommitted) {
    std::vector<std::string> errors;
    runner.OnError = [&](const std::string& message) { errors.push_back(message); };
    runner.SetScript("CREATE TABLE C (ID INTEGER);\nCOMMIT;\nINSERT INTO C VALUES (1);\nINSERT INTO NAO_EXISTE VALUES (1);\n"
                     "INSERT INTO C VALUES (2);\n");
    // The fourth statement names a table that does not exist: ExecuteAll reports it once through
    // OnError and then throws DatabaseError.
    EXPECT_THROW(runner.ExecuteAll(), db::DatabaseError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("NAO_EXISTE"), std::string::npos);
    // One row: the insert before the failing statement stays, and the insert after it never ran.
    EXPECT_EQ(Count("C"), 1);
}

TEST_F(ScriptRunnerTest, TheSchemaScriptsRunOnAFreshDatabase) {
    // Each name gives a schema script that CreateFreshDatabase runs on a new file; the ONLYNUMBER
    // function it defines must keep only the digits and pass NULL through.
    for (const char* name : {"DADOS", "XML", "ONE"}) {
        const auto file = folder.path() / (std::string(name) + "-copia.FDB");
        testsupport::CreateFreshDatabase(name, file);
        db::FDConnection connection("Con");
        connection.Params.SetValue("Database", file.string());
        db::FDQuery query(nullptr);
        query.SetConnection(&connection);
        query.SetSQL("SELECT ONLYNUMBER('(61) 9 8765-4321') AS N, ONLYNUMBER(NULL) AS VAZIO FROM RDB$DATABASE");
        query.Open();
        EXPECT_EQ(query.FieldByName("N").AsString(), "61987654321") << name;
        EXPECT_TRUE(query.FieldByName("VAZIO").IsNull()) << name;
    }
}

} // namespace

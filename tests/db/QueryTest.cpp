#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "DbTestSupport.h"
#include "db/Query.h"
#include "platform/DateTime.h"

namespace {

class QueryTest : public FreshDatabaseTest {
protected:
    void SetUp() override {
        Exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10), VALOR NUMERIC(15,2), "
             "QUANDO TIMESTAMP, DIA DATE, FLAG BOOLEAN, TEXTO BLOB SUB_TYPE TEXT, DADOS BLOB SUB_TYPE 0, "
             "CODIGO CHAR(4))");
    }
    int Exec(const std::string& sql) {
        db::FDQuery query(nullptr);
        query.SetConnection(&fd);
        query.SetSQL(sql);
        query.ExecSQL();
        return query.RowsAffected();
    }

    db::DataModule module{"Module"};
    db::FDQuery query{&module, "qry"};
};

TEST_F(QueryTest, OpensWithoutServerAndReadsEveryTypeBack) {
    Exec("INSERT INTO T VALUES (1, 'Ação', 12.34, '2024-03-15 10:20:30.5', '2024-03-15', TRUE, 'memo é', "
         "x'00FF10', 'AB');");
    query.SetConnection(&fd);
    query.SetSQL("SELECT * FROM T; ");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("id").AsInteger(), 1);
    EXPECT_EQ(query.FieldByName("NOME").AsString(), "Ação");
    EXPECT_EQ(query.FieldByName("NOME").Size(), 10);
    EXPECT_DOUBLE_EQ(query.FieldByName("VALOR").AsFloat(), 12.34);
    EXPECT_EQ(platform::FormatDateTime("dd.MM.yyyy hh:mm:ss.zzz", query.FieldByName("QUANDO").AsDateTime()),
              "15.03.2024 10:20:30.500");
    EXPECT_EQ(query.FieldByName("DIA").AsDateTime(), platform::EncodeDate(2024, 3, 15));
    EXPECT_TRUE(query.FieldByName("FLAG").AsBoolean());
    EXPECT_EQ(query.FieldByName("TEXTO").DataType(), db::FieldType::Memo);
    EXPECT_EQ(query.FieldByName("TEXTO").AsString(), "memo é");
    EXPECT_EQ(query.FieldByName("DADOS").AsString(), std::string("\x00\xFF\x10", 3));
    EXPECT_EQ(query.FieldByName("CODIGO").AsString(), "AB");
    EXPECT_TRUE(query.FieldByName("ID").Required());
    EXPECT_FALSE(query.FieldByName("NOME").Required());
}

TEST_F(QueryTest, ExactNumericsAreToldFromFloatingPointAlsoWithoutDecimalPlaces) {
    Exec("CREATE TABLE N (A NUMERIC(15,2), B DECIMAL(18,4), C NUMERIC(9,0), D DECIMAL(4,0), E DOUBLE PRECISION, "
         "F FLOAT, G INTEGER, H SMALLINT, I BIGINT)");
    query.SetConnection(&fd);
    query.SetSQL("SELECT A, B, C, D, E, F, G, H, I, SUM(A) AS S, A * 2 AS M, CAST(1 AS DOUBLE PRECISION) AS X "
                 "FROM N GROUP BY A, B, C, D, E, F, G, H, I");
    query.Open();
    struct Caso {
        const char* campo;
        db::FieldType tipo;
        bool exato;
        int casas;
    };
    const Caso casos[] = {
        {"A", db::FieldType::Float, true, 2},     {"B", db::FieldType::Float, true, 4},
        {"C", db::FieldType::Integer, true, 0},   {"D", db::FieldType::Integer, true, 0},  // DECIMAL keeps at least 32 bits
        {"E", db::FieldType::Float, false, 0},    {"F", db::FieldType::Float, false, 0},
        {"G", db::FieldType::Integer, false, 0},  {"H", db::FieldType::SmallInt, false, 0},
        {"I", db::FieldType::LargeInt, false, 0}, {"S", db::FieldType::Float, true, 2},
        {"M", db::FieldType::Float, true, 2},     {"X", db::FieldType::Float, false, 0},
    };
    ASSERT_EQ(query.FieldDefs().size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const Caso& caso = casos[i];
        const db::FieldDef& def = query.FieldDefs()[i];
        EXPECT_EQ(def.name, caso.campo);
        EXPECT_EQ(def.type, caso.tipo) << caso.campo;
        EXPECT_EQ(def.exact, caso.exato) << caso.campo;
        EXPECT_EQ(def.scale, caso.casas) << caso.campo;
    }
}

TEST_F(QueryTest, NullsReadAsNullAndAsEmptyValues) {
    Exec("INSERT INTO T (ID) VALUES (1)");
    query.SetConnection(&fd);
    query.SetSQL("SELECT NOME, VALOR, QUANDO FROM T");
    query.Open();
    for (const char* name : {"NOME", "VALOR", "QUANDO"}) {
        EXPECT_TRUE(query.FieldByName(name).IsNull()) << name;
        EXPECT_EQ(query.FieldByName(name).AsString(), "") << name;
    }
    EXPECT_EQ(query.FieldByName("VALOR").AsFloat(), 0.0);
    EXPECT_THROW(query.FieldByName("NADA"), db::DatabaseError);
}

TEST_F(QueryTest, NamedParametersBindEveryKindIncludingBlobs) {
    query.SetConnection(&fd);
    query.SetSQL("INSERT INTO T (ID, NOME, VALOR, QUANDO, DIA, FLAG, TEXTO, DADOS) "
                 "VALUES (:ID, :NOME, :VALOR, :QUANDO, :QUANDO, :FLAG, :TEXTO, :DADOS) -- :NAO_E");
    ASSERT_EQ(query.Params().size(), 7u);
    const std::string bytes("\x01\x00\x02\xFE", 4);
    std::string large(100000, 'x');
    query.ParamByName("id").SetAsInteger(7);
    query.ParamByName("NOME").SetAsString("Olá 'x'");
    query.ParamByName("VALOR").SetAsFloat(1.5);
    query.ParamByName("QUANDO").SetAsDateTime(platform::EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    query.ParamByName("FLAG").SetAsBoolean(false);
    query.ParamByName("TEXTO").SetAsString(large + "ç");
    query.ParamByName("DADOS").SetAsBlob(bytes);
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 1);

    query.SetSQL("SELECT * FROM T WHERE NOME = :NOME AND ID > :ID");
    query.ParamByName("ID").SetAsInteger(0);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("NOME").AsString(), "Olá 'x'");
    EXPECT_EQ(query.FieldByName("DIA").AsDateTime(), platform::EncodeDate(2024, 1, 2));
    EXPECT_EQ(query.FieldByName("QUANDO").AsDateTime(), platform::EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    EXPECT_FALSE(query.FieldByName("FLAG").AsBoolean());
    EXPECT_EQ(query.FieldByName("TEXTO").AsString(), large + "ç");
    EXPECT_EQ(query.FieldByName("DADOS").AsString(), bytes);
}

TEST_F(QueryTest, MarkersInsideQuotesAndCommentsAreNoParameters) {
    query.SetSQL("SELECT ':A' AS \":B\" FROM RDB$DATABASE /* :C */ WHERE 1 = :D");
    ASSERT_EQ(query.Params().size(), 1u);
    EXPECT_EQ(query.Params()[0].Name(), "D");
    EXPECT_THROW(query.ParamByName("A"), db::DatabaseError);
}

TEST_F(QueryTest, TextTheCharacterSetCannotHoldArrivesAsQuestionMark) {
    query.SetConnection(&fd);
    query.SetSQL("INSERT INTO T (ID, NOME) VALUES (1, :NOME)");
    query.ParamByName("NOME").SetAsString("a€漢b");
    query.ExecSQL();
    Exec("INSERT INTO T (ID, NOME) VALUES (2, 'c漢')");
    query.SetSQL("SELECT NOME FROM T ORDER BY ID");
    query.Open();
    EXPECT_EQ(query.FieldByName("NOME").AsString(), "a€?b");
    query.Next();
    EXPECT_EQ(query.FieldByName("NOME").AsString(), "c?");
}

TEST_F(QueryTest, RowsAffectedCountsTheRowsTheStatementChanged) {
    Exec("INSERT INTO T (ID) VALUES (1)");
    Exec("INSERT INTO T (ID) VALUES (2)");
    EXPECT_EQ(Exec("UPDATE T SET NOME = 'x'"), 2);
    EXPECT_EQ(Exec("UPDATE T SET NOME = 'y' WHERE ID = 99;"), 0);
    EXPECT_EQ(Exec("DELETE FROM T WHERE ID = 1; "), 1);
}

// The count is the last ExecSQL's, asked for later: after other statements of the same
// query ran, a kept statement run again, and inside a transaction.
TEST_F(QueryTest, RowsAffectedIsTheLastExecSqlsWhenAskedLater) {
    Exec("INSERT INTO T (ID) VALUES (1)");
    Exec("INSERT INTO T (ID) VALUES (2)");
    query.SetConnection(&fd);
    fd.StartTransaction();
    query.SetSQL("UPDATE T SET NOME = 'x' WHERE ID <= :ID");
    query.ParamByName("ID").SetAsInteger(2);
    query.ExecSQL();
    query.SetSQL("SELECT ID FROM T");
    query.Open();
    EXPECT_EQ(query.RowsAffected(), 2);
    query.SetSQL("UPDATE T SET NOME = 'x' WHERE ID <= :ID");
    query.ParamByName("ID").SetAsInteger(1);
    query.ExecSQL();
    fd.Commit();
    EXPECT_EQ(query.RowsAffected(), 1);
    query.SetSQL("DELETE FROM T WHERE ID = 5");
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 0);
}

TEST_F(QueryTest, AStatementOutsideATransactionIsCommittedAtOnce) {
    Exec("INSERT INTO T (ID) VALUES (1)");
    fd.Disconnect();  // a lost connection must not lose the row
    db::SQLQuery other(nullptr);
    other.SetConnection(&dbx);
    other.SetSQL("SELECT COUNT(*) AS N FROM T");
    other.Open();
    EXPECT_EQ(other.FieldByName("N").AsInteger(), 1);
}

TEST_F(QueryTest, AnExplicitTransactionHoldsItsStatementsUntilCommit) {
    fd.StartTransaction();
    EXPECT_TRUE(fd.InTransaction());
    Exec("INSERT INTO T (ID) VALUES (1)");
    fd.Rollback();
    fd.StartTransaction();
    Exec("INSERT INTO T (ID) VALUES (2)");
    db::SQLQuery other(nullptr);
    other.SetConnection(&dbx);
    other.SetSQL("SELECT ID FROM T");
    other.Open();
    EXPECT_EQ(other.RecordCount(), 0);  // not committed yet
    fd.Commit();
    other.Close();
    other.Open();
    ASSERT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.FieldByName("ID").AsInteger(), 2);
    fd.StartTransaction();
    Exec("INSERT INTO T (ID) VALUES (3)");
    fd.Disconnect();  // an open transaction is rolled back
    other.Close();
    other.Open();
    EXPECT_EQ(other.RecordCount(), 1);
}

TEST_F(QueryTest, FailuresRaiseWithTheServerMessage) {
    query.SetConnection(&fd);
    query.SetSQL("SELECT * FROM NAO_EXISTE");
    try {
        query.Open();
        FAIL() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("NAO_EXISTE"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(query.Active());
    db::FDQuery unconnected(nullptr);
    unconnected.SetSQL("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(unconnected.Open(), db::DatabaseError);
}

TEST_F(QueryTest, CursorWalksAllRowsBothWays) {
    for (int id = 1; id <= 3; ++id) Exec("INSERT INTO T (ID) VALUES (" + std::to_string(id) + ")");
    query.SetConnection(&fd);
    query.SetSQL("SELECT ID FROM T ORDER BY ID");
    query.Open();
    std::vector<int> seen;
    for (query.First(); !query.Eof(); query.Next()) seen.push_back(query.FieldByName("ID").AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    query.Last();
    EXPECT_EQ(query.FieldByName("ID").AsInteger(), 3);
    query.Prior();
    EXPECT_EQ(query.RecNo(), 2);
}

// What the engine itself lists as prepared on an attachment (its monitoring tables), read
// through the other connection so that the reading does not list itself.
class PreparedStatementTest : public QueryTest {
protected:
    long long AttachmentOf(db::Connection& connection) {
        db::FDQuery id(nullptr);
        id.SetConnection(static_cast<db::FDConnection*>(&connection));
        id.SetSQL("SELECT CURRENT_CONNECTION AS A FROM RDB$DATABASE");
        id.Open();
        return id.FieldByName("A").AsLargeInt();
    }

    // Ids of the statements prepared on fd's attachment with that text ("?" for markers).
    std::vector<long long> PreparedOnFd(const std::string& text) {
        const long long attachment = AttachmentOf(fd);
        db::SQLQuery monitor(nullptr);
        monitor.SetConnection(&dbx);
        monitor.SetSQL("SELECT MON$STATEMENT_ID AS ID, MON$SQL_TEXT AS TEXTO FROM MON$STATEMENTS "
                       "WHERE MON$ATTACHMENT_ID = :A");
        monitor.ParamByName("A").SetAsInteger(attachment);
        monitor.Open();
        std::vector<long long> ids;
        for (; !monitor.Eof(); monitor.Next())
            if (monitor.FieldByName("TEXTO").AsString() == text) ids.push_back(monitor.FieldByName("ID").AsLargeInt());
        return ids;
    }
};

TEST_F(PreparedStatementTest, TheSameTextRunWithNewValuesIsPreparedOnceAndTheLastTextsStayPrepared) {
    const std::string insert = "INSERT INTO T (ID, NOME) VALUES (?, ?)";
    query.SetConnection(&fd);
    query.SetSQL("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME);");
    std::vector<long long> seen;
    for (int id = 1; id <= 20; ++id) {
        query.SetSQL("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME);");  // the same text again keeps it
        query.ParamByName("ID").SetAsInteger(id);
        query.ParamByName("NOME").SetAsString(std::string(id % 10, 'n'));
        query.ExecSQL();
        const auto ids = PreparedOnFd(insert);
        ASSERT_EQ(ids.size(), 1u) << "run " << id;
        seen.push_back(ids.front());
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](long long id) { return id == seen.front(); }));
    EXPECT_EQ(Exec("UPDATE T SET NOME = NOME"), 20);  // every run wrote its row

    const std::string select = "SELECT COUNT(*) AS N FROM T WHERE ID > ?";
    query.SetSQL("SELECT COUNT(*) AS N FROM T WHERE ID > :ID");
    query.ParamByName("ID").SetAsInteger(15);
    query.Open();
    EXPECT_EQ(query.FieldByName("N").AsInteger(), 5);
    const auto selectIds = PreparedOnFd(select);
    ASSERT_EQ(selectIds.size(), 1u);
    EXPECT_NE(selectIds.front(), seen.front());

    // Back and forth between texts: each stays prepared (the insert from before the
    // select too) until seven newer ones push it out.
    const auto inserts = [&](int id) {
        query.SetSQL("INSERT INTO T (ID, NOME) VALUES (:ID, :NOME);");
        query.ParamByName("ID").SetAsInteger(id);
        query.ExecSQL();
    };
    inserts(21);
    EXPECT_EQ(PreparedOnFd(insert), std::vector<long long>{seen.front()});  // the same statement
    for (int n = 1; n <= 7; ++n) {
        query.SetSQL("SELECT COUNT(*) AS N FROM T WHERE ID > " + std::to_string(n));
        query.Open();
    }
    EXPECT_EQ(PreparedOnFd(insert).size(), 1u);  // the eighth text run
    EXPECT_TRUE(PreparedOnFd(select).empty());   // the ninth: released
    query.SetSQL("SELECT COUNT(*) AS N FROM T WHERE ID > :ID");
    query.ParamByName("ID").SetAsInteger(15);

    query.Open();
    EXPECT_EQ(query.FieldByName("N").AsInteger(), 6);
    EXPECT_EQ(PreparedOnFd(select).size(), 1u);  // prepared again
    EXPECT_TRUE(PreparedOnFd(insert).empty());    // pushed out in turn

    fd.Disconnect();  // the statement goes with the attachment and is prepared on the next one
    query.Close();
    query.Open();
    EXPECT_EQ(query.FieldByName("N").AsInteger(), 6);
    EXPECT_EQ(PreparedOnFd(select).size(), 1u);

    {
        db::FDQuery other(nullptr);
        other.SetConnection(&fd);
        other.SetSQL("SELECT ID FROM T WHERE ID = 1");
        other.Open();
        EXPECT_EQ(PreparedOnFd("SELECT ID FROM T WHERE ID = 1").size(), 1u);
    }
    EXPECT_TRUE(PreparedOnFd("SELECT ID FROM T WHERE ID = 1").empty());  // released with its query
}

TEST_F(PreparedStatementTest, AStatementKeptAcrossTransactionsSeesEachOnesWork) {
    query.SetConnection(&fd);
    query.SetSQL("SELECT COUNT(*) AS N FROM T");
    const auto count = [&] {
        query.Close();
        query.Open();
        return query.FieldByName("N").AsInteger();
    };
    EXPECT_EQ(count(), 0);
    fd.StartTransaction();
    Exec("INSERT INTO T (ID) VALUES (1)");
    EXPECT_EQ(count(), 1);
    fd.Rollback();
    EXPECT_EQ(count(), 0);
    Exec("INSERT INTO T (ID) VALUES (2)");
    EXPECT_EQ(count(), 1);
}

TEST_F(PreparedStatementTest, AStatementThatChangesMetadataReleasesTheOthersOfItsConnection) {
    query.SetConnection(&fd);
    query.SetSQL("SELECT * FROM T");
    query.Open();
    const auto columns = query.FieldCount();
    Exec("ALTER TABLE T ADD EXTRA INTEGER");
    query.Close();
    query.Open();
    EXPECT_EQ(query.FieldCount(), columns + 1);  // prepared again, with the new column
    EXPECT_NE(query.FindField("EXTRA"), nullptr);

    Exec("DROP TABLE T");  // refused as "in use" while a statement on T were kept
    query.Close();
    try {
        query.Open();
        FAIL() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("Table unknown"), std::string::npos) << error.what();
    }
}

// A kept statement binds each run's values whatever the kinds and sizes of the runs
// before: texts that grow past and shrink below the earlier ones, nulls, numbers given
// as text, a text too long for its column.
TEST_F(PreparedStatementTest, EachRunBindsItsOwnValuesWhateverTheRunsBefore) {
    struct Case {
        db::Variant nome, valor, quando;
        bool fails;
    };
    const auto dia = platform::EncodeDateTime(2024, 5, 6, 7, 8, 9, 10);
    const std::vector<Case> cases = {
        {"ab", 1, dia, false},
        {"abcdefghij", 2.25, db::Variant(), false},
        {db::Variant(), "35", dia, false},
        {"x", db::Variant(), platform::EncodeDate(2024, 5, 7), false},
        {"abcdefghijk", 1, dia, true},  // eleven characters in a VARCHAR(10)
        {"çã", 4, dia, false},
        {"", true, dia, false},
    };
    query.SetConnection(&fd);
    query.SetSQL("INSERT INTO T (ID, NOME, VALOR, QUANDO) VALUES (:ID, :NOME, :VALOR, :QUANDO)");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        query.ParamByName("ID").SetAsInteger(static_cast<int>(i));
        query.ParamByName("NOME").SetValue(cases[i].nome);
        query.ParamByName("VALOR").SetValue(cases[i].valor);
        query.ParamByName("QUANDO").SetValue(cases[i].quando);
        if (cases[i].fails)
            EXPECT_THROW(query.ExecSQL(), db::DatabaseError) << "case " << i;
        else
            EXPECT_NO_THROW(query.ExecSQL()) << "case " << i;
    }
    db::FDQuery rows(nullptr);
    rows.SetConnection(&fd);
    rows.SetSQL("SELECT ID, NOME, VALOR, QUANDO FROM T ORDER BY ID");
    rows.Open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].fails) continue;
        ASSERT_FALSE(rows.Eof()) << "case " << i;
        EXPECT_EQ(rows.FieldByName("ID").AsInteger(), static_cast<int>(i));
        EXPECT_EQ(rows.FieldByName("NOME").Value(), cases[i].nome) << "case " << i;
        EXPECT_EQ(rows.FieldByName("VALOR").IsNull(), cases[i].valor.IsNull()) << "case " << i;
        if (!cases[i].valor.IsNull()) {
            EXPECT_DOUBLE_EQ(rows.FieldByName("VALOR").AsFloat(), cases[i].valor.AsFloat()) << "case " << i;
        }
        EXPECT_EQ(rows.FieldByName("QUANDO").Value(), cases[i].quando) << "case " << i;
        rows.Next();
    }
    EXPECT_TRUE(rows.Eof());
}

TEST(ConnectionTest, CreatingADatabaseOverAnExistingFileRaisesTheServerMessage) {
    testsupport::TempFolder folder;
    const std::string file = (folder.path() / "NOVO.FDB").string();
    db::CreateDatabase(file, "SYSDBA", testsupport::kSenhaBanco);
    db::FDConnection connection("Con");
    connection.Params.SetValue("Database", file);
    EXPECT_NO_THROW(connection.Connect());
    connection.Disconnect();
    try {
        db::CreateDatabase(file, "SYSDBA", testsupport::kSenhaBanco);
        FAIL() << "no error";
    } catch (const db::DatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("NOVO.FDB"), std::string::npos) << error.what();
    }
}

TEST(ConnectionTest, APathOutsideAsciiIsCreatedAndOpenedUnderItsOwnNameWithEitherCharacterSet) {
    testsupport::TempFolder folder;
    const std::filesystem::path pasta = folder.path() / "açaí São João";
    std::filesystem::create_directories(pasta);
    const std::string file = (pasta / "DADOS.FDB").string();
    ASSERT_NO_THROW(db::CreateDatabase(file, "SYSDBA", testsupport::kSenhaBanco));
    ASSERT_TRUE(std::filesystem::exists(file));
    for (const char* characterSet : {"WIN1252", "UTF8"}) {
        SCOPED_TRACE(characterSet);
        db::FDConnection connection("Con");
        connection.Params.SetValue("Database", file);
        connection.Params.SetValue("CharacterSet", characterSet);
        db::FDQuery query(nullptr);
        query.SetConnection(&connection);
        query.SetSQL("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
        ASSERT_NO_THROW(query.Open());
        EXPECT_EQ(query.Fields(0).AsString(), file);
    }
}

TEST(ConnectionTest, ACharacterSetOtherThanWin1252OrUtf8IsRefused) {
    db::FDConnection connection("Con");
    connection.Params.SetValue("CharacterSet", "ISO8859_1");
    EXPECT_THROW(connection.Connect(), db::DatabaseError);
    EXPECT_FALSE(connection.Connected());
}

TEST(ConnectionTest, ParamListKeepsOrderAndRemovesOnEmptyValue) {
    db::ParamList list;
    list.Add("DriverID=FB");
    list.SetValue("Database", "a");
    list.SetValue("database", "b");
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"DriverID=FB", "database=b"}));
    list.SetValue("DATABASE", "");
    EXPECT_FALSE(list.Has("Database"));
    EXPECT_EQ(list.Value("driverid"), "FB");
}

} // namespace

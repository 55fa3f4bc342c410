#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "db/ClientDataSet.h"
#include "db/Query.h"

namespace {

class ClientDataSetTest : public FreshDatabaseTest {
protected:
    void SetUp() override {
        Exec("CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20), DADOS BLOB SUB_TYPE 0, "
             "ATIVO SMALLINT DEFAULT 1)");
        Exec("INSERT INTO P (ID, NOME) VALUES (1, 'um')");
        Exec("INSERT INTO P (ID, NOME) VALUES (2, 'dois')");
        query.SetConnection(&dbx);
        query.SetSQL("SELECT * FROM P ORDER BY ID");
        cds.SetProvider(&query, {"ID"});
        cds.OnReconcileError = [&](const db::ReconcileError& error) { errors.push_back(error); };
        cds.Open();
    }
    void Exec(const std::string& sql) {
        db::SQLQuery q(nullptr);
        q.SetConnection(&dbx);
        q.SetSQL(sql);
        q.ExecSQL();
    }
    std::vector<std::string> Names() {
        db::SQLQuery q(nullptr);
        q.SetConnection(&dbx);
        q.SetSQL("SELECT NOME FROM P ORDER BY ID");
        q.Open();
        std::vector<std::string> names;
        for (; !q.Eof(); q.Next()) names.push_back(q.Fields(0).AsString());
        return names;
    }

    db::DataModule module{"DataTeste"};
    db::SQLQuery query{&module, "qryP"};
    db::ClientDataSet cds{&module, "cdsP"};
    std::vector<db::ReconcileError> errors;
};

TEST_F(ClientDataSetTest, ChangesStayLocalUntilTheWriteBack) {
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("UM");
    cds.Post();
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(3);
    cds.FieldByName("NOME").SetAsString("três");
    cds.FieldByName("DADOS").SetValue(std::string("\x00\x01", 2));
    cds.Post();
    cds.First();
    cds.Next();
    cds.Delete();
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"um", "dois"}));
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"UM", "três"}));
    EXPECT_EQ(cds.ChangeCount(), 0);
    // The inserted row left ATIVO out, so the column default applies.
    db::SQLQuery q(nullptr);
    q.SetConnection(&dbx);
    q.SetSQL("SELECT ATIVO, DADOS FROM P WHERE ID = 3");
    q.Open();
    EXPECT_EQ(q.FieldByName("ATIVO").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("DADOS").AsString(), std::string("\x00\x01", 2));
}

TEST_F(ClientDataSetTest, ARowChangedOrRemovedMeanwhileIsAReconcileError) {
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("x");
    cds.Post();
    Exec("DELETE FROM P WHERE ID = 1");
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, db::UpdateKind::Modify);
    EXPECT_EQ(errors[0].message, "Record not found or changed by another user");
    EXPECT_EQ(cds.ChangeCount(), 1);  // still pending
}

TEST_F(ClientDataSetTest, TheFirstRefusedChangeRollsBackTheOthersWhenNoErrorIsAllowed) {
    cds.Edit();
    cds.FieldByName("NOME").SetAsString("alterado");
    cds.Post();
    cds.Append();
    cds.FieldByName("ID").SetAsInteger(2);  // key exists
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, db::UpdateKind::Insert);
    EXPECT_NE(errors[0].message.find("PRIMARY or UNIQUE KEY"), std::string::npos) << errors[0].message;
    EXPECT_EQ(Names(), (std::vector<std::string>{"um", "dois"}));
    EXPECT_EQ(cds.ChangeCount(), 2);
    // Allowing errors writes what can be written and keeps the refused change pending.
    errors.clear();
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"alterado", "dois"}));
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(ClientDataSetTest, ARequiredFieldMustHaveAValueAndEditingNeedsEditState) {
    EXPECT_THROW(cds.FieldByName("NOME").SetAsString("x"), db::DatabaseError);
    cds.Append();
    cds.FieldByName("NOME").SetAsString("sem id");
    EXPECT_THROW(cds.Post(), db::DatabaseError);
    cds.Cancel();
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
}

} // namespace

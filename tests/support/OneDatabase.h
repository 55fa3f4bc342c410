#pragma once
// The ONE database at its fixed place "C:\Brelix\Gestoran\Base\ONE.FDB" for one test:
// drive C: is mapped to <root>/C for the object's lifetime and a fresh ONE database is
// made there, with a connection of its own for the test's fixture rows. Header only.
#include <filesystem>
#include <string>

#include "ScopedEnv.h"
#include "TestDatabase.h"
#include "db/Query.h"

namespace testsupport {

class OneDatabase {
public:
    explicit OneDatabase(const std::filesystem::path& root)
        : drive_(root / "C"), mapping_("BRELIX_DRIVE_C", drive_.string()) {
        CreateFreshDatabase("ONE", File());
        connection_.Params.SetValue("Database", File().string());
        connection_.Params.SetValue("User_Name", "SYSDBA");
        connection_.Params.SetValue("Password", kSenhaBanco);
    }

    std::filesystem::path File() const { return drive_ / "Brelix" / "Gestoran" / "Base" / "ONE.FDB"; }

    // Runs a fixture statement on ONE, outside the module under test.
    void Executa(const std::string& sql) {
        db::FDQuery query(nullptr, "qryOneFixture");
        query.SetConnection(&connection_);
        query.SetSQL(sql);
        query.ExecSQL();
    }
    // The first column of the first row, for counts.
    int Conta(const std::string& sql) {
        db::FDQuery query(nullptr, "qryOneFixture");
        query.SetConnection(&connection_);
        query.SetSQL(sql);
        query.Open();
        return query.Fields(0).AsInteger();
    }

private:
    std::filesystem::path drive_;
    ScopedEnv mapping_;
    db::FDConnection connection_{"ConOneFixture"};
};

} // namespace testsupport

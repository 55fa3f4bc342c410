#pragma once
// A fresh DADOS database in a temporary folder with one connection of each kind on it.
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestDatabase.h"
#include "db/Connection.h"

class FreshDatabaseTest : public ::testing::Test {
protected:
    FreshDatabaseTest() {
        testsupport::CreateFreshDatabase("DADOS", file);
        for (db::Connection* connection : {static_cast<db::Connection*>(&fd), static_cast<db::Connection*>(&dbx)}) {
            connection->Params.SetValue("Database", file.string());
            connection->Params.SetValue("User_Name", "SYSDBA");
            connection->Params.SetValue("Password", testsupport::kSenhaBanco);
        }
    }

    testsupport::TempFolder folder;
    std::filesystem::path file = folder.path() / "DADOS.FDB";
    db::FDConnection fd{"ConDados"};
    db::SQLConnection dbx{"ConDadosDB"};
};

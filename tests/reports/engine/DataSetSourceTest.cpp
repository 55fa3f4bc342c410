// The data layer's datasets as report rows: the kinds of their columns and the cursor
// the report moves over them.
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "reports/engine/DataSource.h"

using namespace report;

TEST(DataSetSource, ColumnKindsAndRowsOfAQuery) {
    testsupport::TempFolder folder;
    const auto file = folder.path() / "DADOS.FDB";
    // The database file is made fresh inside the temporary folder, so each run starts from the
    // same empty database under its own path.
    testsupport::CreateFreshDatabase("DADOS", file);
    db::SQLConnection connection("ConDadosDB");
    connection.Params.SetValue("Database", file.string());
    connection.Params.SetValue("User_Name", "SYSDBA");
    connection.Params.SetValue("Password", testsupport::kSenhaBanco);
    db::SQLQuery query(nullptr, "QryRelatorio01");
    query.SetConnection(&connection);
    std::string sql;
    // Five one-row selects joined with UNION ALL give columns of integer, NUMERIC(18,4), double,
    // text and date kinds; select i yields ID i, VALOR i.25 and FATOR i.5.
    for (int i = 1; i <= 5; ++i)
        sql += std::string(i > 1 ? " UNION ALL " : "") + "SELECT " + std::to_string(i) +
               " AS ID, CAST(" + std::to_string(i) + ".25 AS NUMERIC(18,4)) AS VALOR, CAST(" + std::to_string(i) +
               ".5 AS DOUBLE PRECISION) AS FATOR, 'Nome " + std::to_string(i) +
               "' AS NOME, CAST('2024-05-0" + std::to_string(i) + "' AS DATE) AS DATA FROM RDB$DATABASE";
    query.SetSQL(sql);
    query.Open();

    DataSetSource source(query);
    ASSERT_EQ(source.Fields().size(), 5u);
    const FieldKind kinds[] = {FieldKind::Integer, FieldKind::Decimal, FieldKind::Float, FieldKind::Text, FieldKind::Date};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(source.Fields()[i].kind, kinds[i]) << source.Fields()[i].name;
    // The scale of 4 comes from the NUMERIC(18,4) cast in the select.
    EXPECT_EQ(source.Fields()[1].scale, 4);
    // Field lookup ignores case: "valor" finds VALOR at index 1, and an unknown name gives -1.
    EXPECT_EQ(source.FieldIndex("valor"), 1);
    EXPECT_EQ(source.FieldIndex("MISSING"), -1);
    ASSERT_EQ(source.RowCount(), 5u);
    // Rows are visited out of order and revisited, so Seek must reach any position in either
    // direction; row 4 holds ID 5 and VALOR 5.25.
    for (const std::size_t row : {0u, 1u, 2u, 4u, 1u, 3u, 3u, 0u}) {
        source.Seek(row);
        EXPECT_EQ(source.Value(0).AsInteger(), static_cast<int>(row) + 1);
        EXPECT_DOUBLE_EQ(source.Value(1).AsFloat(), row + 1.25);
    }

    query.Close();
    // A closed query has no rows to offer, and building a source over it throws ReportError.
    EXPECT_THROW(DataSetSource{query}, ReportError);
}

/*
 * Tests three TAux helpers on live queries built from literal values over RDB$DATABASE.
 * MensagemComDados fills [FIELD] placeholders from the current row, with formatting chosen by
 * column type and name. ListaFromQuery walks a column into SQL IN conditions of at most 1400 ids
 * each. CaminhoExecWinRAR resolves the archiver program from the stored BackupExecRAR setting and
 * PATH. CaminhoArquivadorTest installs stub programs in a temporary folder and points PATH at them
 * for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DataAuxFixture.h"
#include "ScopedEnv.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

class MensagemTest : public DataAuxFixture {
protected:
    void SetUp() override { Prepara(); }
};

TEST_F(MensagemTest, TemplatePlaceholdersAreFilledFromTheRowInFieldOrder) {
    // SAUDACAO comes before NOME and carries NOME's placeholder; ASSINATURA comes after
    // SAUDACAO and carries its placeholder.
    auto dados = Abre(
        "SELECT CAST('Olá [NOME]' AS VARCHAR(20)) AS SAUDACAO, CAST('Ana' AS VARCHAR(10)) AS NOME, "
        "CAST('por [SAUDACAO]' AS VARCHAR(20)) AS ASSINATURA, "
        "CAST(1234.5 AS NUMERIC(18,2)) AS VALOR, CAST(1234567.12 AS NUMERIC(18,2)) AS GRANDE, "
        "CAST(-0.5 AS NUMERIC(18,2)) AS NEGATIVO, CAST(105 AS NUMERIC(15,2)) AS V_OPERACAO, "
        "CAST(1.234567 AS NUMERIC(18,6)) AS FATOR, CAST(5 AS NUMERIC(15,4)) AS QTD_ITEM, "
        "CAST(0.375 AS NUMERIC(15,4)) AS QUANTIDADE, CAST(27.25 AS NUMERIC(15,3)) AS PESO, "
        "CAST(5.899 AS NUMERIC(15,4)) AS VL_UNITARIO, CAST(17 AS NUMERIC(7,4)) AS ALIQUOTA, "
        "CAST(2.5 AS DOUBLE PRECISION) AS TAXA, CAST(NULL AS VARCHAR(10)) AS NULO, "
        "CAST(NULL AS NUMERIC(18,2)) AS VALOR_NULO, "
        "CAST('2024-03-15 10:20:30.0450' AS TIMESTAMP) AS MOMENTO, CAST('2024-03-15' AS DATE) AS DIA, "
        "42 AS CODIGO FROM RDB$DATABASE");
    // Money columns come out as "R$" with a dot every three digits and a decimal comma, while
    // other numbers drop trailing zeros, e.g. 17.0000 as "17". NULL becomes empty text, the
    // timestamp's .0450 becomes .045, and placeholders are case-sensitive. Unknown or unclosed
    // placeholders stay as written.
    const std::pair<const char*, const char*> casos[] = {
        {"Total: [VALOR]", "Total: R$ 1.234,50"},
        {"[GRANDE]", "R$ 1.234.567,12"},
        {"[NEGATIVO]", "R$ -0,50"},
        {"[V_OPERACAO] x [TAXA]", "R$ 105,00 x 2,5"},  // the suite's money columns
        {"[FATOR]", "1,234567"},
        // Quantities, weights, unit prices and rates of the schema are numbers, not money.
        {"[QTD_ITEM] itens", "5 itens"},
        {"[QUANTIDADE] un a [VL_UNITARIO], [PESO] kg, [ALIQUOTA]%", "0,375 un a 5,899, 27,25 kg, 17%"},
        {"a[NULO]b [VALOR_NULO]", "ab "},
        {"Em [MOMENTO]", "Em 15/03/2024 10:20:30.045"},
        {"[DIA] #[CODIGO]", "15/03/2024 #42"},
        {"[DESCONHECIDO] fica", "[DESCONHECIDO] fica"},
        {"[nome] e [Nome] ficam, [NOME] não", "[nome] e [Nome] ficam, Ana não"},
        {"[NOME][NOME] [NOME]", "AnaAna Ana"},
        {"[SAUDACAO]!", "Olá Ana!"},
        {"[ASSINATURA]", "por [SAUDACAO]"},
        {"[VALOR", "[VALOR"},
        {"", ""},
    };
    // Every case reads the same single row.
    for (const auto& [modelo, esperado] : casos) EXPECT_EQ(aux.MensagemComDados(modelo, *dados), esperado) << modelo;
}

// The helper reads the row the cursor is on and leaves the cursor there: after Next it uses row 2
// and RecNo stays 2.
TEST_F(MensagemTest, TheCurrentRowIsUsedAndKept) {
    auto dados = Abre("SELECT 1 AS ID, CAST('primeiro' AS VARCHAR(10)) AS NOME FROM RDB$DATABASE UNION ALL "
                      "SELECT 2, 'segundo' FROM RDB$DATABASE ORDER BY 1");
    dados->Next();
    EXPECT_EQ(aux.MensagemComDados("[ID]: [NOME]", *dados), "2: segundo");
    EXPECT_EQ(dados->RecNo(), 2);
}

// 1 .. 9999 in order, the rows of a query on DADOS.
std::string Numeros(int ate) {
    // Ten digits unioned, then cross-joined four times: N = 1000a + 100b + 10c + d + 1, e.g.
    // digits 1, 4, 0, 0 give 1401.
    const std::string digito =
        "(SELECT 0 AS D FROM RDB$DATABASE UNION ALL SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE "
        "UNION ALL SELECT 3 FROM RDB$DATABASE UNION ALL SELECT 4 FROM RDB$DATABASE UNION ALL SELECT 5 FROM "
        "RDB$DATABASE UNION ALL SELECT 6 FROM RDB$DATABASE UNION ALL SELECT 7 FROM RDB$DATABASE UNION ALL SELECT 8 "
        "FROM RDB$DATABASE UNION ALL SELECT 9 FROM RDB$DATABASE)";
    return "SELECT N FROM (SELECT a.D * 1000 + b.D * 100 + c.D * 10 + d.D + 1 AS N FROM " + digito + " a, " + digito +
           " b, " + digito + " c, " + digito + " d) WHERE N <= " + std::to_string(ate) + " ORDER BY N";
}

// The cases sit on the 1400 boundary. 1400 ids fit in one list, 1401 give two joined by " OR N IN
// (", and 2801 give three. Each result ends in ") ", and an empty query gives "".
TEST_F(MensagemTest, IdListsSplitEvery1400IdsAndSelectExactlyTheirRows) {
    struct Caso { int ids; int listas; const char* inicio; const char* fim; };
    const Caso casos[] = {
        {0, 0, "", ""},
        {1, 1, "IN (1) ", "IN (1) "},
        {1400, 1, "IN (1,2,3,", ",1399,1400) "},
        {1401, 2, "IN (1,2,", ",1400) OR N IN (1401) "},
        {2801, 3, "IN (1,2,", ",2799,2800) OR N IN (2801) "},
    };
    for (const auto& c : casos) {
        auto query = Abre(Numeros(c.ids));
        const std::string lista = aux.ListaFromQuery(*query, "N");
        // The helper consumes the query, leaving it at Eof.
        EXPECT_TRUE(query->Eof()) << c.ids;
        EXPECT_EQ(lista.rfind(c.inicio, 0), 0u) << c.ids;
        ASSERT_GE(lista.size(), std::string(c.fim).size());
        EXPECT_EQ(lista.substr(lista.size() - std::string(c.fim).size()), c.fim) << c.ids;
        EXPECT_EQ(Ocorrencias(lista, "IN ("), c.listas) << c.ids;
        EXPECT_EQ(Ocorrencias(lista, ") OR N IN ("), std::max(0, c.listas - 1)) << c.ids;
        if (c.ids == 0) continue;
        // Every list is as long as allowed, and the condition selects exactly the ids.
        for (size_t at = lista.find("IN ("); at != std::string::npos; at = lista.find("IN (", at + 1)) {
            const std::string uma = lista.substr(at, lista.find(')', at) - at);
            EXPECT_LE(Ocorrencias(uma, ",") + 1, 1400);
        }
        // The range is widened by 5, so a list that let through extra ids would raise the count or
        // the maximum.
        auto contagem = Abre("SELECT COUNT(*), MIN(N), MAX(N) FROM (" + Numeros(c.ids + 5) + ") WHERE N " + lista);
        EXPECT_EQ(contagem->Fields(0).AsInteger(), c.ids);
        EXPECT_EQ(contagem->Fields(1).AsInteger(), 1);
        EXPECT_EQ(contagem->Fields(2).AsInteger(), c.ids);
    }

    // The same helper on a db::FDQuery gives the same form of list for three rows.
    db::FDQuery fdQuery(nullptr, "qryFD");
    fdQuery.SetConnection(&fd);
    fdQuery.SetSQL(Numeros(3));
    fdQuery.Open();
    EXPECT_EQ(aux.ListaFromQuery(fdQuery, "ID_PESSOA"), "IN (1,2,3) ");
}

class CaminhoArquivadorTest : public MensagemTest {
protected:
    // Writes a shell-script stub and optionally adds the owner's execute bit, so a case can offer
    // a file that is not a runnable program.
    std::string Instala(const std::string& relativo, bool executavel = true) {
        const fs::path arquivo = raiz.path() / relativo;
        testsupport::WriteFile(arquivo, "#!/bin/sh\n");
        if (executavel) fs::permissions(arquivo, fs::perms::owner_exec, fs::perm_options::add);
        return arquivo.string();
    }
    // "(nenhum)" tells an absent setting apart from an empty one.
    std::string Armazenado() {
        auto query = Abre("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'BackupExecRAR'");
        return query->IsEmpty() ? "(nenhum)" : query->Fields(0).AsString();
    }

    testsupport::TempFolder raiz;
};

// A stored path to a runnable file wins over a zip found on PATH, and is logged as chosen.
TEST_F(CaminhoArquivadorTest, AStoredPathThatNamesAProgramHereIsKept) {
    const std::string proprio = Instala("opt/zip/bin/zip");
    testsupport::ScopedEnv path("PATH", raiz.folder() + "bin");
    Instala("bin/zip");
    ASSERT_TRUE(aux.GravaParametro("BackupExecRAR", proprio));
    EXPECT_EQ(aux.CaminhoExecWinRAR(), proprio);
    EXPECT_EQ(Armazenado(), proprio);
    EXPECT_NE(install.LogText().find("-Local WinRAR = " + proprio + ";"), std::string::npos);
}

// A Windows path or a non-runnable file yields the zip on PATH, yet the stored setting is not
// overwritten. A missing key gets the Windows default stored. With no zip on PATH the stored path,
// or the default written with forward slashes and no drive, is returned.
TEST_F(CaminhoArquivadorTest, TheLocalArchiverIsFoundWithoutWritingOverTheSharedSetting) {
    const std::string windows = "C:\\Program Files\\WinRAR\\WinRAR.exe";
    const std::string local = raiz.folder() + "bin/zip";
    const std::string naoExecutavel = raiz.folder() + "dados/zip";
    struct Caso { const char* what; bool zipNoPath; const char* armazenado; std::string esperado, armazenadoDepois; };
    const Caso casos[] = {
        {"a Windows path", true, windows.c_str(), local, windows},
        {"no key yet: the Windows default is stored", true, nullptr, local, windows},
        {"a file that is no program", true, naoExecutavel.c_str(), local, naoExecutavel},
        {"no archiver anywhere: the stored path", false, "/sumiu/zip", "/sumiu/zip", "/sumiu/zip"},
        {"no archiver, no key", false, nullptr, "/Program Files/WinRAR/WinRAR.exe", windows},
    };
    Instala("dados/zip", false);
    for (const auto& c : casos) {
        // bin is emptied for every case so a zip installed by an earlier case cannot be found.
        fs::remove_all(raiz.path() / "bin");
        fs::create_directories(raiz.path() / "bin");
        if (c.zipNoPath) Instala("bin/zip");
        testsupport::ScopedEnv path("PATH", raiz.folder() + "bin");
        // Starts each case without the setting, so the no-key cases really have none.
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'BackupExecRAR'"});
        if (c.armazenado) {
            ASSERT_TRUE(aux.GravaParametro("BackupExecRAR", c.armazenado));
        }
        EXPECT_EQ(aux.CaminhoExecWinRAR(), c.esperado) << c.what;
        EXPECT_EQ(Armazenado(), c.armazenadoDepois) << c.what;
    }
}

// Relies on the system zip at /usr/bin; the Windows setting stays as stored.
TEST_F(CaminhoArquivadorTest, TheSystemsZipIsFoundOnAMachineWhereTheSettingNamesWinRAR) {
    ASSERT_TRUE(fs::exists("/usr/bin/zip")) << "zip is one of the packages the service needs";
    testsupport::ScopedEnv path("PATH", "/usr/bin");
    ASSERT_TRUE(aux.GravaParametro("BackupExecRAR", "C:\\Program Files (x86)\\WinRAR\\WinRAR.exe"));
    EXPECT_EQ(aux.CaminhoExecWinRAR(), "/usr/bin/zip");
    EXPECT_EQ(Armazenado(), "C:\\Program Files (x86)\\WinRAR\\WinRAR.exe");
}

} // namespace

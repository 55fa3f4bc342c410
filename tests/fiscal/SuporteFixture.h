#pragma once
// A test installation for the monthly closing: the fiscal module's fixture (the company,
// the fiscal settings), the clock on 15/03/2024 10:00, the closing's settings, documents
// of a month with their XML archived, and the packages read back with libzip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NotaTeste.h"
#include "OperacaoFixture.h"
#include "ZipWriter.h"
#include "fiscal/UnitDataSuporte.h"
#include "platform/DateTime.h"

class SuporteFixture : public OperacaoFixture {
protected:
    void SetUp() override {
        OperacaoFixture::SetUp();
        Relogio(platform::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0));
        // One report keeps most tests short; the default list has a test of its own.
        Parametro("MensalRelatoriosID", "02");
    }
    void TearDown() override { platform::SetClock({}); }

    static void Relogio(platform::TDateTime agora) {
        platform::SetClock([agora] { return agora; });
    }

    void Parametro(const std::string& chave, const std::string& valor) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = '" + chave + "'",
                 "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, '" + chave + "', '" +
                     valor + "')"});
    }

    std::unique_ptr<TDataSuporte> Suporte() {
        auto modulo = std::make_unique<TDataSuporte>();
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return modulo;
    }

    // A document file's bytes in the XML database under its key, in place of any before.
    void Arquiva(const std::string& chave, const std::string& bytes) {
        db::SQLQuery query(nullptr, "qryXmlFixture");
        query.SetConnection(&dbxXml);
        query.SetSQL("UPDATE OR INSERT INTO XML (CHAVE, ARQUIVO) VALUES (:C, :A) MATCHING (CHAVE)");
        query.ParamByName("C").SetAsString(chave);
        query.ParamByName("A").SetAsBlob(bytes);
        query.ExecSQL();
    }

    // An NF-e numbered `numero` issued at `quando` ("29.02.2024 23:30:00") with its
    // processed XML archived; its key.
    std::string NFe(int numero, const std::string& quando, int status = 100) {
        testenota::Nota nota;
        nota.numero = numero;
        Executa({"INSERT INTO NFE (ID_NFE, NF_NUMERO, NF_SERIE, NF_CHAVE, NF_STATUS, DATAHORA) VALUES (" +
                 std::to_string(numero) + ", " + std::to_string(numero) + ", 1, '" + nota.Chave() + "', " +
                 std::to_string(status) + ", '" + quando + "')"});
        Arquiva(nota.Chave(), nota.Xml());
        return nota.Chave();
    }

    // An NFC-e numbered `numero` in situation `status`; its key. The processed XML is
    // archived under the key (an authorised NFC-e's file).
    std::string NFCe(int numero, const std::string& quando, int status) {
        testenota::Nota nota;
        nota.modelo = 65;
        nota.numero = numero;
        Executa({"INSERT INTO NFCE (ID_NFCE, NUMERO, SERIE, CHAVE, ID_STATUSNFCE, DATAHORA) VALUES (" +
                 std::to_string(numero) + ", " + std::to_string(numero) + ", 1, '" + nota.Chave() + "', " +
                 std::to_string(status) + ", '" + quando + "')"});
        Arquiva(nota.Chave(), nota.Xml());
        return nota.Chave();
    }

    // An event of NFC-e `idNFCe` ("110111" cancellation, "102" voiding) whose file, under
    // the identifier type + key + "01", holds `bytes`; the identifier.
    std::string Evento(int id, int idNFCe, const std::string& tipo, const std::string& chave,
                       const std::string& quando, const std::string& bytes, int confirmado = 1) {
        const std::string arquivo = tipo == "102" ? "102000" + chave + "01" : tipo + chave + "01";
        Executa({"INSERT INTO NFCE_EVENTO (ID_NFCEEVENTO, ID_NFCE, TP_EVENTO, ID_ARQUIVO, CONFIRMADO, DATAHORA) "
                 "VALUES (" + std::to_string(id) + ", " + std::to_string(idNFCe) + ", '" + tipo + "', '" + arquivo +
                 "', " + std::to_string(confirmado) + ", '" + quando + "')"});
        Arquiva(arquivo, bytes);
        return arquivo;
    }

    std::string Pasta(const std::string& mes) const { return Exec() + "Temp/" + mes + "/"; }

    // The entries' names of a zip, sorted (the archiver takes a folder's files in the
    // file system's order), and its entries by name.
    static std::vector<std::string> Nomes(const std::string& zip) {
        std::vector<std::string> nomes;
        for (const auto& [nome, bytes] : testsupport::ReadZip(zip)) nomes.push_back(nome);
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    static std::map<std::string, std::string> Entradas(const std::string& zip) {
        const auto entradas = testsupport::ReadZip(zip);
        return {entradas.begin(), entradas.end()};
    }

    int Marcadores(const std::string& marcador) {
        return Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = '" + marcador + "'");
    }
    int Fechamentos() { return Conta("SELECT COUNT(*) FROM SISTEMA_FECHAMENTO"); }
    int AgendamentosEmail() {
        return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE COMANDO = 'cmdFechamentoMensalEnviarEmail'");
    }
    // The files recorded for the closing, in package order.
    std::vector<std::string> ArquivosRegistrados(int idFechamento) {
        std::vector<std::string> arquivos;
        auto query = Abre("SELECT ARQUIVO FROM SISTEMA_FECHAMENTO_ARQUIVO WHERE ID_FECHAMENTO = " +
                          std::to_string(idFechamento));
        for (; !query->Eof(); query->Next()) arquivos.push_back(query->Fields(0).AsString());
        return arquivos;
    }
};

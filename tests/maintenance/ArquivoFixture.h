#pragma once
// The file module on a test installation: the vendor web API and the download server as
// fakes on 127.0.0.1, the suite's programs as small Windows executables in the
// executable's folder, and readers for the schedules the module registers.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeUpdateServer.h"
#include "PeImage.h"
#include "WebApiFixture.h"
#include "ZipWriter.h"
#include "maintenance/UnitDataArquivo.h"

class ArquivoFixture : public WebApiFixture {
protected:
    using Versao = std::array<std::uint16_t, 4>;

    ArquivoFixture() {
        GravaParametroIni("ATUALIZACAO", "UrlDownload", servidor.Url("/pacotes/"));
        GravaParametroIni("ATUALIZACAO", "PastaRede", (install.Root() / "rede").string());
        Instala("Doravel.exe", {1, 2, 3, 4});
    }

    std::filesystem::path Exec() const { return install.ExecFolder(); }
    std::filesystem::path Dest() const { return Exec() / "Temp" / "Download"; }

    static std::string Programa(const Versao& versao) {
        testsupport::PeImageOptions opcoes;
        opcoes.version = versao;
        return testsupport::BuildPeImage(opcoes);
    }
    // The installed program, or a file of the download folder.
    void Instala(const std::string& nome, const Versao& versao) { testsupport::WriteFile(Exec() / nome, Programa(versao)); }
    void Baixado(const std::string& nome, const std::string& bytes) {
        std::filesystem::create_directories(Dest());
        testsupport::WriteFile(Dest() / nome, bytes);
    }
    std::string Pacote(const std::vector<std::pair<std::string, std::string>>& entradas) {
        const auto arquivo = pacotes.path() / "pacote.zip";
        testsupport::WriteZip(arquivo, entradas);
        return testsupport::ReadFile(arquivo);
    }
    static std::string VersaoDe(const std::filesystem::path& arquivo) { return VersaoArquivo(arquivo.string()); }

    void Parametro(const std::string& nome, const std::string& valor) {
        Executa({"INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR, DESCRICAO) VALUES (" + QuotedStr(nome) + ", " +
                 QuotedStr(valor) + ", " + QuotedStr(nome) + ")"});
    }

    std::unique_ptr<TDataArquivo> Modulo() {
        auto modulo = std::make_unique<TDataArquivo>();
        EXPECT_TRUE(modulo->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        modulo->FTempoEsperaDownload = 5;
        return modulo;
    }

    // The schedules of a command, each with its string parameters.
    struct Agendamento {
        int id = 0;
        int equipamento = 0;
        std::string tipoTarefa, tipo;
        std::map<std::string, std::string> parametros;
    };
    std::vector<Agendamento> Agendamentos(const std::string& comando) {
        std::vector<Agendamento> lista;
        for (auto q = Abre("SELECT a.ID_AGENDAMENTO, a.ID_EQUIPAMENTO, a.TIPO, t.TIPO AS TIPO_TAREFA FROM "
                           "TAREFA_AGENDAMENTO a JOIN TAREFA t ON t.ID_TAREFA = a.ID_TAREFA WHERE a.COMANDO = " +
                           QuotedStr(comando) + " AND a.EXECUCAO IS NULL ORDER BY a.ID_AGENDAMENTO");
             !q->Eof(); q->Next())
            lista.push_back({q->FieldByName("ID_AGENDAMENTO").AsInteger(), q->FieldByName("ID_EQUIPAMENTO").AsInteger(),
                             q->FieldByName("TIPO_TAREFA").AsString(), q->FieldByName("TIPO").AsString(), {}});
        for (auto& agendamento : lista)
            for (auto q = Abre("SELECT NOME, VSTRING FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE ID_AGENDAMENTO = " +
                               std::to_string(agendamento.id));
                 !q->Eof(); q->Next())
                agendamento.parametros[q->FieldByName("NOME").AsString()] = q->FieldByName("VSTRING").AsString();
        return lista;
    }
    int Marcadores(const std::string& prefixo) {
        return Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = " +
                     QuotedStr(prefixo + platform::FormatDateTime("yyyyMMdd", platform::Now())));
    }

    testsupport::TempFolder pacotes;
    fakes::FakeUpdateServer servidor;
};

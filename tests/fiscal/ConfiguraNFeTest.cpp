#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "OperacaoFixture.h"
#include "platform/DateTime.h"

namespace {

namespace fs = std::filesystem;

class ConfiguraNFeTest : public OperacaoFixture {
protected:
    // The stored value of a parameter.
    std::string Parametro(const std::string& chave) {
        const auto query = Abre("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = '" + chave + "'");
        return query->IsEmpty() ? "<ausente>" : query->Fields(0).AsString();
    }

    void Certificado(int emitente, int tipo, const std::string& pfx, const std::string& serie,
                     const std::string& senha, int ssl) {
        Executa({"DELETE FROM CONFIG_CERTIFICADO WHERE ID_EMITENTE = " + std::to_string(emitente)});
        db::SQLQuery insert(nullptr, "qryCertificadoFixture");
        insert.SetConnection(&dbx);
        insert.SetSQL("INSERT INTO CONFIG_CERTIFICADO (ID_EMITENTE, TIPO, ARQUIVO_PFX, NUMERO_SERIE, SENHA, SSLLIB, "
                      "CRYPTLIB, HTTPLIB, SSLXMLSIGNLIB, SSLTYPE) VALUES (:E, :T, :P, :S, :SENHA, :L, :L, :L, :L, :L)");
        insert.ParamByName("E").SetAsInteger(emitente);
        insert.ParamByName("T").SetAsInteger(tipo);
        if (pfx.empty()) insert.ParamByName("P").Clear();
        else insert.ParamByName("P").SetAsBlob(pfx);
        insert.ParamByName("S").SetAsString(serie);
        insert.ParamByName("SENHA").SetAsString(senha);
        insert.ParamByName("L").SetAsInteger(ssl);
        insert.ExecSQL();
    }

    void Logo(const std::string& bytes) {
        db::SQLQuery update(nullptr, "qryLogoFixture");
        update.SetConnection(&dbx);
        update.SetSQL("UPDATE EMITENTES SET LOGO_NFE = :L WHERE ID_PESSOA = 1");
        update.ParamByName("L").SetAsBlob(bytes);
        update.ExecSQL();
    }
};

TEST_F(ConfiguraNFeTest, IssuedDocumentsOfTheCompanyGoToItsFolderWithTheStoredSettingsAndParameterDefaults) {
    auto modulo = Modulo();
    MarcaLog();
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));

    const auto& arquivos = modulo->NFe.Configuracoes.Arquivos;
    const std::string pasta = Documentos() + "LOJA EXEMPLO LTDA/";
    for (const auto* caminho : {&arquivos.DownloadDFe.PathDownload, &arquivos.PathEvento, &arquivos.PathInu,
                                &arquivos.PathNFe, &arquivos.PathSalvar})
        EXPECT_EQ(*caminho, pasta);
    EXPECT_EQ(arquivos.PathSchemas, Exec() + "Schemas/NFe");
    EXPECT_TRUE(arquivos.AdicionarLiteral && arquivos.EmissaoPathNFe && arquivos.Salvar);
    EXPECT_FALSE(arquivos.DownloadDFe.SepararPorNome);
    // The parameters' defaults: events saved, folders per year, month and day.
    EXPECT_FALSE(arquivos.SalvarApenasNFeProcessadas);
    EXPECT_TRUE(arquivos.SalvarEvento && arquivos.SepararPorAno && arquivos.SepararPorMes && arquivos.SepararPorDia);
    EXPECT_FALSE(arquivos.SepararPorCNPJ || arquivos.SepararPorIE || arquivos.SepararPorModelo);

    const auto& geral = modulo->NFe.Configuracoes.Geral;
    EXPECT_TRUE(geral.ExibirErroSchema);
    EXPECT_EQ(geral.FormaEmissao, teSVCAN);  // GERAL_TIPO_EMISSAO 6
    EXPECT_EQ(geral.ModeloDF, moNFe);
    EXPECT_EQ(geral.VersaoDF, ve400);
    EXPECT_EQ(geral.ForcarGerarTagRejeicao938, fgtNunca);
    EXPECT_EQ(geral.FormatoAlerta, "%DESCRICAO%\r\n%MSG%.");
    EXPECT_TRUE(geral.CamposFatObrigatorios && geral.RetirarAcentos && geral.RetirarEspacos);
    EXPECT_TRUE(geral.CSC.empty());

    const auto& ws = modulo->NFe.Configuracoes.WebServices;
    EXPECT_EQ(ws.Ambiente, taProducao);
    EXPECT_EQ(ws.UF, "GO");
    EXPECT_TRUE(ws.AjustaAguardaConsultaRet);
    EXPECT_FALSE(ws.Visualizar);
    EXPECT_EQ(ws.AguardarConsultaRet, 100);
    EXPECT_EQ(ws.IntervaloTentativas, 100);
    EXPECT_EQ(ws.Tentativas, 3);
    EXPECT_EQ(ws.TimeOut, 1000);
    EXPECT_EQ(ws.QuebradeLinha, "|");

    // Every parameter read is stored with its default.
    const std::pair<const char*, const char*> padroes[] = {
        {"NFeArqSalvarApenasNFeProc", "False"}, {"NFeArqSalvarEvento", "True"},  {"NFeArqSepararPorAno", "True"},
        {"NFeArqSepararPorCNPJ", "False"},      {"NFeArqSepararPorDia", "True"}, {"NFeArqSepararPorIE", "False"},
        {"NFeArqSepararPorMes", "True"},        {"NFeArqSepararPorModelo", "False"},
        {"NFeCamposFatObrigatorios", "True"},   {"NFeGeralForcarGerarTagRejeicao938", "0"},
        {"NFeVersaoDF", "4.00"},                {"NFeWebServIntervalo", "100"},
        {"NFeWebServTentativas", "3"},          {"NFeWebServTimeOut", "1000"},
    };
    for (const auto& [chave, valor] : padroes) EXPECT_EQ(Parametro(chave), valor) << chave;

    EsperaLinhas({"ConfiguraNFe:", "-Verifica: Dados do emitente da operação;",
                  "-Verifica: Dados de configuração de NFe/NFCompra;", "-Verifica: Dados do certificado do emitente;",
                  "-Prepara: Configuração de arquivos;", "-Prepara: Configuração geral;",
                  "-Prepara: Configuração de webservices;", "-Prepara: Configuração de SSL;",
                  "-Prepara: Configuração de certificado;", "=\"ConfiguraNFe\" executado com sucesso;"});
}

TEST_F(ConfiguraNFeTest, StoredParametersOverrideTheDefaults) {
    auto modulo = Modulo();
    Executa({"INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeArqSepararPorAno', 'False')",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeArqSepararPorCNPJ', 'true')",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeArqSalvarEvento', 'talvez')",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeWebServTimeOut', '5000')",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeVersaoDF', '3.10')",
             "INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeGeralForcarGerarTagRejeicao938', '3')"});
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    const auto& cfg = modulo->NFe.Configuracoes;
    EXPECT_FALSE(cfg.Arquivos.SepararPorAno);
    EXPECT_TRUE(cfg.Arquivos.SepararPorCNPJ);
    EXPECT_FALSE(cfg.Arquivos.SalvarEvento);  // a text that is no flag is not true
    EXPECT_EQ(cfg.WebServices.TimeOut, 5000);
    EXPECT_EQ(cfg.Geral.VersaoDF, ve310);
    EXPECT_EQ(cfg.Geral.ForcarGerarTagRejeicao938, fgtSempre);
}

TEST_F(ConfiguraNFeTest, PurchaseDocumentsGoToTheThirdPartiesFolder) {
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 2));
    EXPECT_EQ(modulo->NFe.Configuracoes.Arquivos.PathNFe, Documentos() + "LOJA EXEMPLO LTDA/Terceiros/");
    EXPECT_EQ(modulo->NFe.Configuracoes.Arquivos.DownloadDFe.PathDownload,
              Documentos() + "LOJA EXEMPLO LTDA/Terceiros/");
}

TEST_F(ConfiguraNFeTest, ADocumentOfAnotherEmitterTakesThatEmittersFolderAndCertificate) {
    NFeDoEmitente(10, 7);
    Certificado(1, 1, "PFX-DA-LOJA", "", "senha1", 0);
    Certificado(7, 1, "PFX-DA-FILIAL", "", "senha7", 3);
    auto modulo = Modulo();

    ASSERT_TRUE(modulo->ConfiguraNFe(10, 1));
    EXPECT_EQ(modulo->NFe.Configuracoes.Arquivos.PathNFe, Documentos() + "FILIAL PAULISTA LTDA/");
    EXPECT_EQ(modulo->NFe.Configuracoes.Certificados.DadosPFX, "PFX-DA-FILIAL");
    EXPECT_EQ(modulo->NFe.Configuracoes.Certificados.Senha, "senha7");
    EXPECT_EQ(modulo->NFe.SSL.SSLType, 3);
    EXPECT_EQ(modulo->NFe.Configuracoes.Geral.SSLXmlSignLib, 3);
    EXPECT_EQ(modulo->NFe.Configuracoes.WebServices.UF, "GO");  // the NF-e always names Goiás

    // A document that names no emitter, and no document at all: the company.
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    EXPECT_EQ(modulo->NFe.Configuracoes.Arquivos.PathNFe, Documentos() + "LOJA EXEMPLO LTDA/");
    EXPECT_EQ(modulo->NFe.Configuracoes.Certificados.DadosPFX, "PFX-DA-LOJA");
    EXPECT_EQ(modulo->NFe.SSL.SSLType, 0);
}

TEST_F(ConfiguraNFeTest, AnEmitterWithoutCertificateRowNeverSignsInWithTheLastEmittersCertificate) {
    NFeDoEmitente(10, 7);
    Certificado(7, 1, "PFX-DA-FILIAL", "", "senha7", 2);
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(10, 1));
    ASSERT_EQ(modulo->NFe.Configuracoes.Certificados.DadosPFX, "PFX-DA-FILIAL");

    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));  // the company has no certificate row
    const auto& certificados = modulo->NFe.Configuracoes.Certificados;
    EXPECT_TRUE(certificados.DadosPFX.empty());
    EXPECT_TRUE(certificados.NumeroSerie.empty());
    EXPECT_TRUE(certificados.Senha.empty());
    EXPECT_EQ(modulo->NFe.SSL.SSLType, 0);
    EXPECT_EQ(modulo->NFe.Configuracoes.Geral.SSLLib, 0);

    // The same for the NFC-e configuration of the same module.
    ASSERT_TRUE(modulo->ConfiguraNFe(10, 1));
    ASSERT_TRUE(modulo->ConfiguraNFCe(0));
    EXPECT_TRUE(modulo->NFe.Configuracoes.Certificados.DadosPFX.empty());
}

TEST_F(ConfiguraNFeTest, ACertificateNamedBySerialNumberReplacesTheBytesOfTheLastOne) {
    NFeDoEmitente(10, 7);
    Certificado(7, 1, "PFX-DA-FILIAL", "", "senha7", 0);
    Certificado(1, 2, "", "0A1B2C", "senha1", 0);
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(10, 1));
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    EXPECT_TRUE(modulo->NFe.Configuracoes.Certificados.DadosPFX.empty());
    EXPECT_EQ(modulo->NFe.Configuracoes.Certificados.NumeroSerie, "0A1B2C");
    EXPECT_EQ(modulo->NFe.Configuracoes.Certificados.Senha, "senha1");
}

TEST_F(ConfiguraNFeTest, TheEmittersNameBecomesOneFolderInsideItsParentOrIsRefused) {
    struct Caso {
        std::string nome;
        std::string pasta;  // empty: refused
    };
    const Caso casos[] = {
        {"LOJA S/A", "LOJA S_A"},
        {"../x", "_x"},
        {"..\\..\\Windows", "_.._Windows"},
        {"C:ARQUIVOS", "C_ARQUIVOS"},
        {"  LOJA LTDA.  ", "LOJA LTDA"},
        {"", ""},
        {"..", ""},
        {" . ", ""},
    };
    for (const auto& caso : casos) {
        Executa({"UPDATE PESSOAS SET XNOME = '" + caso.nome + "' WHERE ID_PESSOA = 1"});
        auto modulo = Modulo();
        MarcaLog();
        const bool nfe = modulo->ConfiguraNFe(0, 1);
        bool nfce = false;
        EXPECT_NO_THROW(nfce = modulo->ConfiguraNFCe(0));
        if (caso.pasta.empty()) {
            EXPECT_FALSE(nfe) << caso.nome;
            EXPECT_FALSE(nfce) << caso.nome;
            EXPECT_NE(LogNovo().find("=Nome do emitente não serve como nome de pasta: \"" + caso.nome + "\";"),
                      std::string::npos)
                << caso.nome;
            EXPECT_NE(LogNovo().find("--"), std::string::npos);
        } else {
            EXPECT_TRUE(nfe) << caso.nome;
            EXPECT_TRUE(nfce) << caso.nome;
            EXPECT_EQ(modulo->NFe.Configuracoes.Arquivos.PathNFe,
                      Exec() + "Arquivos/" + caso.pasta + "/NFCe/NFCe")
                << caso.nome;
            ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
            const fs::path pasta = modulo->NFe.Configuracoes.Arquivos.PathNFe;
            EXPECT_EQ(pasta.parent_path().parent_path(), fs::path(Documentos()).parent_path()) << caso.nome;
        }
    }
}

TEST_F(ConfiguraNFeTest, NFCeFoldersCodeAndStateFollowTheNFCeSettingsAndItsEmitter) {
    Executa({"INSERT INTO OPERACAO (ID_OPERACAO, NUMERO, ID_EMITENTE) VALUES (30, 1, 7)",
             "INSERT INTO NFCE (ID_NFCE, ID_OPERACAO) VALUES (3, 30)"});
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFCe(3));
    const auto& cfg = modulo->NFe.Configuracoes;
    const std::string pasta = Exec() + "Arquivos/FILIAL PAULISTA LTDA/NFCe/";
    EXPECT_EQ(cfg.Arquivos.PathEvento, pasta + "Event");
    EXPECT_EQ(cfg.Arquivos.PathInu, pasta + "Inu");
    EXPECT_EQ(cfg.Arquivos.PathNFe, pasta + "NFCe");
    EXPECT_EQ(cfg.Arquivos.PathSalvar, pasta + "EnvResp");
    EXPECT_FALSE(cfg.Arquivos.AdicionarLiteral || cfg.Arquivos.EmissaoPathNFe || cfg.Arquivos.SepararPorMes);
    EXPECT_TRUE(cfg.Arquivos.Salvar && cfg.Arquivos.SalvarEvento);
    EXPECT_EQ(cfg.Geral.ModeloDF, moNFCe);
    EXPECT_EQ(cfg.Geral.IdCSC, "000001");
    EXPECT_EQ(cfg.Geral.CSC, "CSC0123456789ABCDEF0123456789ABC");
    EXPECT_EQ(cfg.Geral.FormaEmissao, teNormal);
    EXPECT_FALSE(cfg.Geral.CamposFatObrigatorios);
    EXPECT_EQ(cfg.WebServices.Ambiente, taHomologacao);
    EXPECT_EQ(cfg.WebServices.UF, "SP");
    EXPECT_EQ(cfg.WebServices.TimeOut, 10000);
    EXPECT_EQ(cfg.WebServices.IntervaloTentativas, 1000);
    EXPECT_EQ(Parametro("NFCeTpEmissao"), "1");
    EXPECT_EQ(Parametro("NFCeWebServTimeOut"), "10000");

    ASSERT_TRUE(modulo->ConfiguraNFCe(0));
    EXPECT_EQ(modulo->NFe.Configuracoes.WebServices.UF, "GO");
}

TEST_F(ConfiguraNFeTest, AConfigurationTableThatCannotBeOpenedFailsAndAMissingRowReadsEmpty) {
    auto modulo = Modulo();
    Executa({"DELETE FROM SYSTEM_CONFIG_NFE", "DELETE FROM CONFIG_NFCE"});
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    EXPECT_EQ(modulo->NFe.Configuracoes.Geral.FormaEmissao, teNormal);
    EXPECT_EQ(modulo->NFe.Configuracoes.WebServices.Ambiente, taProducao);
    EXPECT_FALSE(modulo->NFe.Configuracoes.Geral.ExibirErroSchema);
    ASSERT_TRUE(modulo->ConfiguraNFCe(0));
    EXPECT_TRUE(modulo->NFe.Configuracoes.Geral.CSC.empty());

    Executa({"DROP TABLE SYSTEM_CONFIG_NFCOMPRA"});
    MarcaLog();
    EXPECT_FALSE(modulo->ConfiguraNFe(0, 1));
    EsperaLinhas({"ConfiguraNFe:", "-Verifica: Dados de configuração de NFe/NFCompra;", "-Erro = ", "--"});
    EXPECT_EQ(LogNovo().find("executado com sucesso"), std::string::npos);
}

TEST_F(ConfiguraNFeTest, DANFeSettingsAndTheStubPositionThatOnlyZeroAndOneChange) {
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(0, 1));
    ASSERT_TRUE(modulo->ConfiguraDANFe());
    const TDANFe& danfe = modulo->DANFe;
    EXPECT_EQ(modulo->NFe.DANFE, &modulo->DANFe);
    EXPECT_EQ(danfe.ChaveTributos, "IBPT");
    EXPECT_EQ(danfe.Email, "nfe@loja.test");
    EXPECT_EQ(danfe.MarcaDaguaMSG, "SEM VALOR FISCAL");
    EXPECT_EQ(danfe.EspessuraBorda, 2);
    EXPECT_EQ(danfe.NumCopias, 3);
    EXPECT_TRUE(danfe.ExibeCampoFatura && danfe.MostraPreview);
    EXPECT_FALSE(danfe.ExpandirDadosAdicionaisAuto || danfe.FormularioContinuo || danfe.MostraStatus);
    EXPECT_EQ(danfe.FastFile, Exec() + "Reports/DANFeRetratoNovo.fr3");
    EXPECT_EQ(danfe.FastFileEvento, Exec() + "Reports/EVENTOS.fr3");
    EXPECT_EQ(danfe.MargemDireita, 4);
    EXPECT_EQ(danfe.MargemEsquerda, 6);
    EXPECT_EQ(danfe.MargemInferior, 7);
    EXPECT_EQ(danfe.MargemSuperior, 8);
    EXPECT_EQ(danfe.PathPDF, Exec() + "Arquivos/LOJA EXEMPLO LTDA/NFe/PDF");
    EXPECT_EQ(danfe.Sistema, "Brelix - Gestoran");
    EXPECT_EQ(danfe.Usuario, "SERVIDOR");
    EXPECT_EQ(danfe.TipoDANFE, tiPaisagem);
    EXPECT_EQ(danfe.TributosPercentual, ptPersonalizado);
    EXPECT_DOUBLE_EQ(danfe.TributosPercentualPersonalizado, 12.5);
    EXPECT_TRUE(danfe.Logo.empty());  // no LOGO_NFE: the logo keeps its value

    const std::pair<int, TPosCanhoto> sequencia[] = {
        {1, prRodape}, {2, prRodape}, {0, prCabecalho}, {2, prCabecalho}, {7, prCabecalho}, {1, prRodape}};
    for (const auto& [coluna, esperada] : sequencia) {
        Executa({"UPDATE SYSTEM_CONFIG_NFE SET DANFE_POS_CANHOTO = " + std::to_string(coluna)});
        ASSERT_TRUE(modulo->ConfiguraDANFe());
        EXPECT_EQ(modulo->DANFe.PosCanhoto, esperada) << coluna;
    }
}

TEST_F(ConfiguraNFeTest, TheCompanysLogoIsRewrittenOnEveryDANFeConfiguration) {
    NFeDoEmitente(10, 7);
    Logo("BM-logo-1");
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFe(10, 1));  // the folder is the emitter's, the logo the company's
    ASSERT_TRUE(modulo->ConfiguraDANFe());
    const std::string logo = Exec() + "Arquivos/FILIAL PAULISTA LTDA/Logo/LogoDANFe.bmp";
    EXPECT_EQ(modulo->DANFe.Logo, logo);
    EXPECT_EQ(testsupport::ReadFile(logo), "BM-logo-1");

    Logo("BM-logo-2-maior");
    ASSERT_TRUE(modulo->ConfiguraDANFe());
    EXPECT_EQ(testsupport::ReadFile(logo), "BM-logo-2-maior");
}

TEST_F(ConfiguraNFeTest, DANFCeReturnsTheDANFeResultAndPrefersItsOwnLogo) {
    Logo("BM-logo");
    Executa({"INSERT INTO CONFIG_PARAMETRO (PARAMETRO, VALOR) VALUES ('NFeEventoReport', 'MEUS_EVENTOS')"});
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraNFCe(0));
    ASSERT_TRUE(modulo->ConfiguraDANFCe());
    const std::string pastaLogo = Exec() + "Arquivos/LOJA EXEMPLO LTDA/Logo/";
    EXPECT_EQ(modulo->DANFe.Logo, pastaLogo + "LogoDANFe.bmp");  // no DANFCE logo file: the DANFE's
    EXPECT_EQ(modulo->DANFe.TipoDANFE, tiNFCe);
    EXPECT_EQ(modulo->DANFe.FastFile, Exec() + "Reports/DANFeNFCe.fr3");
    EXPECT_EQ(modulo->DANFe.FastFileEvento, Exec() + "Reports/EVENTOS.fr3");  // fixed, not the parameter
    EXPECT_FALSE(modulo->DANFe.ImprimeNomeFantasia);
    EXPECT_EQ(modulo->NFe.DANFE, &modulo->DANFe);

    testsupport::WriteFile(pastaLogo + "LogoDANFCe.bmp", "BM-nfce");
    ASSERT_TRUE(modulo->ConfiguraDANFCe());
    EXPECT_EQ(modulo->DANFe.Logo, pastaLogo + "LogoDANFCe.bmp");

    // A DANFE that cannot be configured fails the DANFCE too.
    Executa({"UPDATE PESSOAS SET XNOME = '..' WHERE ID_PESSOA = 1"});
    auto outro = Modulo();
    EXPECT_FALSE(outro->ConfiguraNFCe(0));
    EXPECT_FALSE(outro->ConfiguraDANFCe());
}

TEST_F(ConfiguraNFeTest, CTeCertificateFileFollowsTheStoredCertificateAndOnlyItsOwnerReadsIt) {
    Certificado(1, 1, std::string("PFX\0-antigo", 11), "", "senha", 0);
    auto modulo = Modulo();
    ASSERT_TRUE(modulo->ConfiguraCTe());
    const std::string arquivo = Exec() + "Arquivos/LOJA EXEMPLO LTDA/Certificado Digital/LOJA EXEMPLO LTDA.pfx";
    const auto& certificados = modulo->CTe.Configuracoes.Certificados;
    EXPECT_EQ(certificados.ArquivoPFX, arquivo);
    EXPECT_EQ(certificados.Senha, "senha");
    EXPECT_EQ(testsupport::ReadFile(arquivo), std::string("PFX\0-antigo", 11));
    EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A renewed certificate reaches the file.
    Certificado(1, 1, "PFX-renovado", "", "senha", 0);
    ASSERT_TRUE(modulo->ConfiguraCTe());
    EXPECT_EQ(testsupport::ReadFile(arquivo), "PFX-renovado");
    EXPECT_EQ(fs::status(arquivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A certificate named by its serial number: no file, and the serial.
    Certificado(1, 0, "", "5A5A", "senha2", 0);
    ASSERT_TRUE(modulo->ConfiguraCTe());
    EXPECT_TRUE(modulo->CTe.Configuracoes.Certificados.ArquivoPFX.empty());
    EXPECT_EQ(modulo->CTe.Configuracoes.Certificados.NumeroSerie, "5A5A");

    // No row at all: nothing of the last certificate stays.
    Executa({"DELETE FROM CONFIG_CERTIFICADO"});
    ASSERT_TRUE(modulo->ConfiguraCTe());
    EXPECT_TRUE(modulo->CTe.Configuracoes.Certificados.NumeroSerie.empty());
    EXPECT_TRUE(modulo->CTe.Configuracoes.Certificados.Senha.empty());
}

TEST_F(ConfiguraNFeTest, CTeAndDACTeFixedSettings) {
    auto modulo = Modulo();
    testsupport::WriteFile(Exec() + "logo.bmp", "BM");
    ASSERT_TRUE(modulo->ConfiguraCTe());
    ASSERT_TRUE(modulo->ConfiguraDACTe());
    const auto& cfg = modulo->CTe.Configuracoes;
    const std::string pasta = Exec() + "Arquivos/LOJA EXEMPLO LTDA/CTe/";
    EXPECT_EQ(cfg.Arquivos.PathEvento, pasta);
    EXPECT_EQ(cfg.Arquivos.PathCTe, pasta + "CTe");
    EXPECT_EQ(cfg.Arquivos.PathSchemas, Exec() + "Schemas/CTe");
    EXPECT_TRUE(cfg.Arquivos.EmissaoPathCTe && cfg.Arquivos.Salvar);
    EXPECT_EQ(cfg.WebServices.Ambiente, taProducao);
    EXPECT_EQ(cfg.WebServices.Tentativas, 5);
    EXPECT_EQ(cfg.WebServices.TimeOut, 10000);
    EXPECT_EQ(cfg.WebServices.UF, "GO");
    EXPECT_EQ(modulo->CTe.DACTE, &modulo->DACTe);
    EXPECT_EQ(modulo->DACTe.PathPDF, pasta + "PDF");
    EXPECT_EQ(modulo->DACTe.Logo, Exec() + "logo.bmp");
    EXPECT_EQ(modulo->DACTe.ImprimirHoraSaida_Hora, platform::DateToStr(platform::Now()));
    EXPECT_EQ(modulo->DACTe.FastFile, Exec() + "Reports/DACTE.fr3");
    EXPECT_EQ(modulo->DACTe.FastFileEvento, Exec() + "Reports/DACTE_EVENTOS.fr3");
    EXPECT_FALSE(modulo->DACTe.MostraPreview);
}

} // namespace

#include <gtest/gtest.h>

#include "DataAuxFixture.h"
#include "platform/DateTime.h"

namespace {

std::vector<int> Ids(const TAux::TPesFones& fones) {
    std::vector<int> ids;
    for (const auto& fone : fones) ids.push_back(fone.IdPesFone);
    return ids;
}

// The own company (1), a client with every part (2), a bare person (3) and three
// operations: a complete one (100), one whose participant is not registered and has a
// usable phone (101) and one whose participant phone is too short (102).
class ConsultasTest : public DataAuxFixture {
protected:
    void SetUp() override {
        Executa({
            "INSERT INTO PAISES VALUES (1058, 'Brasil')",
            "INSERT INTO CIDADES VALUES (5300108, 'Brasília', 53, 'DF')",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, XFANT, CNPJCPF, IE, CMUN, CPAIS) "
            "VALUES (1, 'Empresa Teste LTDA', 'Empresa', '12345678000190', '0712345600100', 5300108, 1058)",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF, PRODUTORRURAL, XLGR, NRO, XCPL, XBAIRRO, CMUN, CPAIS) "
            "VALUES (2, 'João d''Ávila', '123.456.789-09', 1, 'SQN 102', '5', 'Bloco A', 'Asa Norte', 5300108, 1058)",
            "INSERT INTO PESSOAS (ID_PESSOA, XNOME) VALUES (3, 'Sem Partes')",
            "INSERT INTO EMITENTES (ID_PESSOA, REGIME, ATIVO) VALUES (1, 1, NULL)",
            "INSERT INTO EMITENTES (ID_PESSOA, REGIME, ATIVO) VALUES (2, 3, 0)",
            "INSERT INTO CLIENTES VALUES (2, 1)",
            "INSERT INTO USUARIOS (ID_PESSOA, LOGIN, FIRST_ACCESS) VALUES (2, 'joao', '2024-01-02 08:30:00')",
            "INSERT INTO PESSOA_REGISTRO VALUES (1, 'W-1', 'P-1', '2024-01-01 10:00:00', NULL)",
            "INSERT INTO AUTOMACAO_REGISTRO VALUES (1, 'A-1', 'PA-1', NULL, NULL)",
            "INSERT INTO PESSOA_FONES VALUES (10, 2, '(61) 9 9876-5432', 'Celular', 1, '002;004', 2)",
            "INSERT INTO PESSOA_FONES VALUES (11, 2, '3333-4444', 'Fixo', 0, '001;002', 1)",
            "INSERT INTO PESSOA_FONES VALUES (12, 2, '61 9 8888-7777', 'Whats', 3, '004', 3)",
            "INSERT INTO PESSOA_EMAILS VALUES (20, 2, 'joao@exemplo.com.br', 'Pessoal')",
            "INSERT INTO FISCAL_NATUREZAS VALUES (5, 1, 'Venda', 'Venda de mercadoria', '5102', '6102', '7102', 6, 2, "
            "'Obs.', 1, 1, 0)",
            "INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP) VALUES (7)",
            "INSERT INTO CONFIG_EQUIPAMENTO_PC VALUES (7, 0, 'CAIXA-07', 'ABCD0007', '10.0.0.7')",
            "INSERT INTO OPERACAO VALUES (100, 4321, '2024-06-10 14:15:16', 5, 1, 2, 2, 7)",
            "INSERT INTO OPERACAO_TOTAL VALUES (100, 90, 10, 5, 1, 2, -3, 105)",
            "INSERT INTO PEDIDO_DE_VENDA VALUES (50, 100, 77, '2024-06-10 14:00:00')",
            "INSERT INTO OPERACAO VALUES (101, 4322, '2024-06-11 09:00:00', NULL, 1, NULL, 2, NULL)",
            "INSERT INTO OPERACAO_PARTICIPANTE VALUES (101, 'Balcão', '(61) 99876-1111')",
            "INSERT INTO OPERACAO VALUES (102, 4323, '2024-06-11 09:05:00', NULL, 1, 0, 2, NULL)",
            "INSERT INTO OPERACAO_PARTICIPANTE VALUES (102, 'Balcão', '9876-1111')",
        });
        Prepara();
        MarcaLog();
    }
};

TEST_F(ConsultasTest, PhonesByTypeSetFilterOrderAndNormaliseEveryNumberAsWhatsapp) {
    const auto fones = aux.FonesFromPessoa(2, {TAux::fontipWhatsapp, TAux::fontipCelular});
    EXPECT_EQ(Ids(fones), (std::vector<int>{10, 12}));
    EXPECT_NE(LogNovo().find("-FConsultaSQL = SELECT * FROM PESSOA_FONES WHERE (ID_PESFONE IS NOT NULL) AND "
                             "(ID_PESSOA = 2) AND ( (TIPOF = -1) OR (TIPOF = 1) OR (TIPOF = 3) ) ORDER BY ORDEM; ;"),
              std::string::npos)
        << LogNovo();

    const auto todos = aux.FonesFromPessoa(2, TAux::TFoneTipoOptions{});
    ASSERT_EQ(Ids(todos), (std::vector<int>{11, 10, 12}));
    EXPECT_EQ(todos[0].NumeroOrigem, "3333-4444");
    EXPECT_EQ(todos[0].Numero, "556133334444");  // a landline gets the WhatsApp rule too
    EXPECT_EQ(todos[0].Descricao, "Fixo");
    EXPECT_EQ(todos[0].IdPessoa, 2);
    EXPECT_EQ(todos[1].Numero, "556198765432");
    EXPECT_EQ(todos[2].Numero, "556188887777");
}

TEST_F(ConsultasTest, PhonesByFunctionSetJoinTheAlternativesWithTheCondition) {
    struct Caso { TAux::TFoneFuncaoOptions funcoes; const char* condicao; std::vector<int> ids; const char* filtro; };
    const Caso casos[] = {
        {{TAux::fonfunWhatsappSuporteContador}, "OR", {10, 12}, "AND ( (FUNCAO LIKE '%004%') ) ORDER BY ORDEM; "},
        {{TAux::fonfunSMS, TAux::fonfunWhatsapp}, "OR", {11, 10},
         "AND ( (FUNCAO LIKE '%001%')  OR (FUNCAO LIKE '%002%') ) ORDER BY ORDEM; "},
        {{TAux::fonfunWhatsapp, TAux::fonfunWhatsappSuporteContador}, "AND", {10}, nullptr},
        {{}, "OR", {11, 10, 12}, "AND (ID_PESSOA = 2) ORDER BY ORDEM; "},
    };
    for (const auto& caso : casos) {
        MarcaLog();
        EXPECT_EQ(Ids(aux.FonesFromPessoa(2, caso.funcoes, caso.condicao)), caso.ids) << caso.condicao;
        if (caso.filtro) {
            EXPECT_NE(LogNovo().find(caso.filtro), std::string::npos) << LogNovo();
        }
    }
}

TEST_F(ConsultasTest, AConditionThatIsNoBooleanOperatorNeverReachesTheStatement) {
    const auto fones =
        aux.FonesFromPessoa(2, {TAux::fonfunSMS, TAux::fonfunWhatsapp}, "OR (1=1) OR (FUNCAO IS NULL) OR");
    EXPECT_TRUE(fones.empty());
    EXPECT_EQ(LogNovo().find("-FConsultaSQL"), std::string::npos);
}

TEST_F(ConsultasTest, PhonesOfIdentifierZeroRunNoStatement) {
    EXPECT_TRUE(aux.FonesFromPessoa(0, {TAux::fontipWhatsapp}).empty());
    EXPECT_TRUE(aux.FonesFromPessoa(0, {TAux::fonfunSMS}, "OR").empty());
    EXPECT_EQ(LogNovo().find("ConsultaAux:"), std::string::npos);
    EXPECT_NE(LogNovo().find("DataAux.FonesFromPessoa;"), std::string::npos);
}

TEST_F(ConsultasTest, PhonesOfAnOperationsParticipant) {
    EXPECT_EQ(Ids(aux.FonesFromOperacaoPessoa(100, {TAux::fontipFixo})), (std::vector<int>{11}));
    EXPECT_EQ(Ids(aux.FonesFromOperacaoPessoa(100, {TAux::fonfunWhatsappSuporteContador}, "OR")),
              (std::vector<int>{10, 12}));

    // Not registered: the operation's own phone, without the filter.
    const auto balcao = aux.FonesFromOperacaoPessoa(101, {TAux::fontipFixo});
    ASSERT_EQ(balcao.size(), 1u);
    EXPECT_EQ(balcao[0].IdPesFone, 0);
    EXPECT_EQ(balcao[0].NumeroOrigem, "(61) 99876-1111");
    EXPECT_EQ(balcao[0].Numero, "556198761111");
    EXPECT_TRUE(aux.FonesFromOperacaoPessoa(102, TAux::TFoneTipoOptions{}).empty());  // 8 digits only
    EXPECT_TRUE(aux.FonesFromOperacaoPessoa(999, TAux::TFoneTipoOptions{}).empty());
    EXPECT_TRUE(aux.FonesFromOperacaoPessoa(0, TAux::TFoneTipoOptions{}).empty());
    EXPECT_NE(LogNovo().find("-Verifica: Fones pessoa não cadastrada;"), std::string::npos);
}

TEST_F(ConsultasTest, APersonWithEveryPart) {
    const TAux::TPessoa joao = aux.PessoaFromId(2);
    EXPECT_EQ(joao.Identificador, 2);
    EXPECT_EQ(joao.Nome, "João d'Ávila");
    EXPECT_EQ(joao.CNPJCPF, "123.456.789-09");
    EXPECT_EQ(joao.ProdutorRural, 1);
    ASSERT_EQ(joao.Enderecos.size(), 1u);
    const auto& endereco = joao.Enderecos[0];
    EXPECT_EQ(endereco.IdEndereco, 0);
    EXPECT_EQ(endereco.IdPessoa, 2);
    EXPECT_EQ(endereco.Logradouro, "SQN 102");
    EXPECT_EQ(endereco.Bairro, "Asa Norte");
    EXPECT_EQ(endereco.Municipio.Municipio, "Brasília");
    EXPECT_EQ(endereco.Municipio.Estado.IdEstado, 53);
    EXPECT_EQ(endereco.Municipio.Estado.Estado, "DF");
    EXPECT_EQ(endereco.Municipio.Estado.UF, "DF");
    EXPECT_EQ(endereco.Pais.Pais, "Brasil");
    EXPECT_EQ(Ids(joao.Telefones), (std::vector<int>{11, 10, 12}));
    ASSERT_EQ(joao.Emails.size(), 1u);
    EXPECT_EQ(joao.Emails[0].Endereco, "joao@exemplo.com.br");
    EXPECT_EQ(joao.Emails[0].Descricao, "Pessoal");
    EXPECT_EQ(joao.Emitente.Regime, 3);
    EXPECT_EQ(joao.Emitente.Inativo, 1);  // ATIVO 0
    EXPECT_EQ(joao.Cliente.Identificador, 2);
    EXPECT_EQ(joao.Cliente.Inativo, 0);
    EXPECT_EQ(joao.Usuario.Login, "joao");
    EXPECT_EQ(joao.Usuario.PrimeiroAcesso, platform::EncodeDateTime(2024, 1, 2, 8, 30, 0, 0));
    EXPECT_EQ(joao.Registro.Identificador, 0);

    const TAux::TPessoa empresa = aux.PessoaFromId(1);
    EXPECT_EQ(empresa.Emitente.Identificador, 1);
    EXPECT_EQ(empresa.Emitente.Inativo, 0);  // ATIVO null counts as active
    EXPECT_EQ(empresa.Registro.IdwPessoa, "W-1");
    EXPECT_EQ(empresa.Registro.Solicitado, platform::EncodeDateTime(2024, 1, 1, 10, 0, 0, 0));
    EXPECT_EQ(empresa.Registro.Registrado, platform::TDateTime{});
    EXPECT_EQ(empresa.AutRegistro.IdwPessoa, "A-1");
}

TEST_F(ConsultasTest, AMissingPersonIsTheEmptyRecordAfterOneStatement) {
    const TAux::TPessoa ninguem = aux.PessoaFromId(999);
    EXPECT_EQ(ninguem.Identificador, 0);
    EXPECT_EQ(ninguem.Nome, "");
    EXPECT_TRUE(ninguem.Enderecos.empty());
    EXPECT_EQ(Ocorrencias(LogNovo(), "ConsultaAux:"), 1);
}

TEST_F(ConsultasTest, AnOperationWithItsPartsAndOneWithoutTotals) {
    const TAux::TOperacao venda = aux.OperacaoFromId(100, 0);
    EXPECT_EQ(venda.IdOperacao, 100);
    EXPECT_EQ(venda.Numero, 4321);
    EXPECT_EQ(venda.Data, platform::EncodeDateTime(2024, 6, 10, 14, 15, 16, 0));
    EXPECT_EQ(venda.Hora, venda.Data);
    EXPECT_EQ(venda.Natureza.Descricao, "Venda");
    EXPECT_EQ(venda.Natureza.CFOPD, "5102");
    EXPECT_EQ(venda.Natureza.IdNatDevol, 6);
    EXPECT_TRUE(venda.Natureza.Estoque);
    EXPECT_FALSE(venda.Natureza.Ativa);
    EXPECT_EQ(venda.Emitente.Nome, "Empresa Teste LTDA");
    EXPECT_EQ(venda.Pessoa.Nome, "João d'Ávila");
    EXPECT_EQ(venda.Usuario.Identificador, 2);
    EXPECT_EQ(venda.Equipamento.Nome, "CAIXA-07");
    EXPECT_DOUBLE_EQ(venda.VlrMercadorias, 90);
    EXPECT_DOUBLE_EQ(venda.VlrDescAcre, -3);
    EXPECT_DOUBLE_EQ(venda.VlrOperacao, 105);
    EXPECT_EQ(venda.PedidoVenda.IdPedido, 50);  // found through the operation
    EXPECT_EQ(venda.PedidoVenda.Numero, 77);

    const TAux::TOperacao semTotais = aux.OperacaoFromId(101, 50);
    EXPECT_EQ(semTotais.IdOperacao, 101);
    EXPECT_EQ(semTotais.Pessoa.Identificador, 0);
    EXPECT_DOUBLE_EQ(semTotais.VlrOperacao, 0);
    EXPECT_DOUBLE_EQ(semTotais.VlrMercadorias, 0);
    EXPECT_EQ(semTotais.PedidoVenda.IdPedido, 0);

    MarcaLog();
    EXPECT_EQ(aux.OperacaoFromId(0, 0).IdOperacao, 0);
    EXPECT_EQ(aux.OperacaoFromId(999, 0).IdOperacao, 0);
    EXPECT_NE(LogNovo().find("-Identificador da operação não pode ser 0(Zero);"), std::string::npos);
    EXPECT_NE(LogNovo().find("-Operação não encontrada. Id. da operação = 999;"), std::string::npos);
}

TEST_F(ConsultasTest, SalesOrderByItsIdentifierOrElseByTheOperation) {
    EXPECT_EQ(aux.PedVendaFromId(50, 0).IdOperacao, 100);
    EXPECT_EQ(aux.PedVendaFromId(0, 100).IdPedido, 50);
    EXPECT_EQ(aux.PedVendaFromId(999, 100).IdPedido, 50);
    EXPECT_EQ(aux.PedVendaFromId(999, 0).IdPedido, 0);
    EXPECT_EQ(aux.PedVendaFromId(0, 0).IdPedido, 0);
    EXPECT_NE(LogNovo().find("-Identificadores não podem ser igual à 0(Zero);"), std::string::npos);
    EXPECT_NE(LogNovo().find("-Pedido de venda não encontrado. Id. do pedido = 999, Id. da operação = 0;"),
              std::string::npos);
}

TEST_F(ConsultasTest, SingleValueLookups) {
    EXPECT_EQ(aux.RazaoFromId(1), "Empresa Teste LTDA");
    EXPECT_EQ(aux.RazaoFromCNPJ("12.345.678/0001-90"), "Empresa Teste LTDA");
    EXPECT_EQ(aux.IdPessoaFromCNPJCPF("123.456.789-09"), 2);
    EXPECT_EQ(aux.IdPessoaFromCNPJCPF("12345678909"), 0);  // compared as stored
    EXPECT_EQ(aux.IdPessoaFromCNPJCPF("x' OR '1'='1"), 0);
    EXPECT_EQ(aux.IdPessoaFromRegistro("W-1"), 1);
    EXPECT_EQ(aux.ApiWebTokenFromPessoa(1), "W-1");
    EXPECT_EQ(aux.ApiWebTokenFromPessoa(2), "");
    const TAux::TToken token = aux.TokenFromAutomacao(1);
    EXPECT_EQ(token.IdPessoa, 1);
    EXPECT_EQ(token.Token, "A-1");
    EXPECT_EQ(token.Protocolo, "PA-1");
    EXPECT_EQ(aux.EmailFromPessoa(2), "joao@exemplo.com.br");
    EXPECT_EQ(aux.EmailFromPessoa(1), "");
    EXPECT_EQ(aux.IdEmpresaFromOperacao(100), 1);
    EXPECT_EQ(aux.IdUsuarioFromOperacao(100), 2);
    EXPECT_EQ(aux.IdVendedorFromOperacao(100), 2);
    EXPECT_EQ(aux.IdPessoaFromOperacao(100), 2);
    EXPECT_EQ(aux.IdPessoaFromOperacao(101), 0);
    MarcaLog();
    EXPECT_EQ(aux.IdEmpresaFromOperacao(0), 0);
    EXPECT_EQ(aux.IdUsuarioFromOperacao(-1), 0);
    EXPECT_EQ(LogNovo().find("ConsultaAux:"), std::string::npos);
}

TEST_F(ConsultasTest, AFileWithoutDateTimeGetsTheCurrentOne) {
    Executa({"INSERT INTO SISTEMA_ARQUIVOS VALUES ('Doravel.exe', 'C:\\Brelix\\Exec\\', '3.1.0.7', NULL)",
             "INSERT INTO SISTEMA_ARQUIVOS VALUES ('Quenbrat.exe', 'C:\\Brelix\\Exec\\', '1.0.0.1', "
             "'2023-05-06 07:08:09')"});
    const platform::TDateTime agora = platform::EncodeDateTime(2024, 6, 12, 10, 0, 0, 0);
    platform::SetClock([agora] { return agora; });
    const TAux::TArquivo doravel = aux.ArquivoFromNome("Doravel.exe");
    platform::SetClock({});
    EXPECT_EQ(doravel.Nome, "Doravel.exe");
    EXPECT_EQ(doravel.Caminho, "C:\\Brelix\\Exec\\");
    EXPECT_EQ(doravel.Versao, "3.1.0.7");
    EXPECT_EQ(doravel.DataHora, agora);
    EXPECT_EQ(aux.ArquivoFromNome("Quenbrat.exe").DataHora, platform::EncodeDateTime(2023, 5, 6, 7, 8, 9, 0));
    EXPECT_EQ(aux.ArquivoFromNome("Falta.exe").Nome, "");
}

TEST_F(ConsultasTest, PermissionsWithTheirPeopleMachineAndOperation) {
    Executa({"INSERT INTO USUARIO_PERMISSAO_VERIFICADA VALUES (8, 31, 2, 7, 100, '2024-06-10 14:20:00', 3)",
             "INSERT INTO USUARIO_PERMISSOES_CONCEDIDAS VALUES (9, 32, 2, 1, 7, 101, '2024-06-11 09:01:00', 1, 4)"});
    const TAux::TPermissaoVerif verificada = aux.PermissaoVerificadaFromId(8);
    EXPECT_EQ(verificada.IdPermissao, 31);
    EXPECT_EQ(verificada.IdOperItem, 3);
    EXPECT_EQ(verificada.Emitente.Identificador, 1);
    EXPECT_EQ(verificada.Usuario.Identificador, 2);
    EXPECT_EQ(verificada.Equipamento.IdEquipamento, 7);
    EXPECT_EQ(verificada.Operacao.IdOperacao, 100);

    const TAux::TPermissaoConced concedida = aux.PermissaoConcedidaFromId(9);
    EXPECT_EQ(concedida.Adicionada, 1);
    EXPECT_EQ(concedida.Usuario.Identificador, 2);
    EXPECT_EQ(concedida.Login.Identificador, 1);
    EXPECT_EQ(concedida.Operacao.IdOperacao, 101);

    MarcaLog();
    EXPECT_EQ(aux.PermissaoVerificadaFromId(0).IdPermVerif, 0);
    EXPECT_EQ(aux.PermissaoConcedidaFromId(0).IdPermConced, 0);
    EXPECT_EQ(LogNovo().find("ConsultaAux:"), std::string::npos);
}

TEST_F(ConsultasTest, StockFromTheCallersQueryIssuedByTheOwnCompany) {
    const auto produtos = Abre("SELECT 1 AS ID_PRODUTO, 'Arroz' AS PRODUTO, 'KG' AS UN, 4.5 AS PRC_CUSTO, 6.25 AS PRC_VENDA, "
                               "10.0 AS QTD_ESTOQUE, 8.0 AS QTD_DISPONIVEL, TIMESTAMP '2024-01-01 00:00:00' AS CADASTRO "
                               "FROM RDB$DATABASE UNION ALL "
                               "SELECT 2, 'Feijão', 'KG', 5.0, 7.5, 3.0, 3.0, NULL FROM RDB$DATABASE");
    const TAux::TEstoque estoque = aux.EstoqueFromQuery(*produtos);
    ASSERT_EQ(estoque.size(), 2u);
    EXPECT_EQ(estoque[0].Nome, "Arroz");
    EXPECT_DOUBLE_EQ(estoque[0].VlrPreco, 6.25);
    EXPECT_DOUBLE_EQ(estoque[0].QtdDisponivel, 8);
    EXPECT_EQ(estoque[1].Nome, "Feijão");
    EXPECT_EQ(estoque[1].Registro, platform::TDateTime{});
    EXPECT_EQ(estoque[0].DataHora, estoque[1].DataHora);
    EXPECT_EQ(estoque[1].Emitente.Nome, "Empresa Teste LTDA");
    EXPECT_TRUE(produtos->Eof());

    EXPECT_TRUE(aux.EstoqueFromQuery(*Abre("SELECT 1 AS ID_PRODUTO FROM RDB$DATABASE WHERE 1 = 0")).empty());
}

TEST_F(ConsultasTest, SearchFieldOfAGridWithBoundParameters) {
    Executa({"INSERT INTO USUARIO_PESQUISA VALUES (2, 'grdCliente''s', 'XNOME')"});
    EXPECT_EQ(aux.PesqFieldNameFromGridName("grdCliente's", 3), "");
    EXPECT_EQ(aux.PesqFieldNameFromGridName("grdCliente's", 2), "XNOME");
    // Busy, though holding this very statement: refused, its row and parameters untouched.
    aux.qryAux.Tag = 1;
    EXPECT_EQ(aux.PesqFieldNameFromGridName("grdCliente's", 3), "");
    EXPECT_EQ(aux.qryAux.FieldByName("PESQ_FIELD").AsString(), "XNOME");
    aux.qryAux.Tag = 0;
}

TEST_F(ConsultasTest, ABusyWorkQueryRefusesEveryLookupWithItsEmptyResult) {
    aux.qryAux.Tag = 1;
    EXPECT_EQ(aux.RazaoFromId(1), "");
    EXPECT_EQ(aux.PessoaFromId(2).Identificador, 0);
    EXPECT_TRUE(aux.FonesFromPessoa(2, TAux::TFoneTipoOptions{}).empty());
    EXPECT_EQ(aux.OperacaoFromId(100, 0).IdOperacao, 0);
    EXPECT_EQ(aux.IdEmpresaFromOperacao(100), 0);
    EXPECT_EQ(Ocorrencias(LogNovo(), "=Dataset(qryAux) em uso;"), 5);
    EXPECT_EQ(aux.qryAux.Tag, 1);  // someone else's mark stays
    aux.qryAux.Tag = 0;
    EXPECT_EQ(aux.RazaoFromId(1), "Empresa Teste LTDA");
}

} // namespace

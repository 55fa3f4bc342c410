/*
 * Tests that each task type, command and schedule type converts to and from the identifier text
 * and ordinal that stored rows depend on, including gaps and unknown input. They also cover the
 * descriptions shown for task types and commands, lookup of a schedule's parameters by name, and
 * the log lines a task writes when it is created and destroyed. The last test traces how a
 * four-digit hour-and-minute text becomes a time of day on the current date. Enum tests pin both
 * the ordinal and the text, so renumbering or renaming a value fails here.
 */
#include "schedules/UnitDataAgendamento.h"

#include <gtest/gtest.h>

#include "TestDatabase.h"

using platform::EncodeDateTime;
using platform::TDateTime;

TEST(TipoTarefa, StoredNamesAndOrdinalsStayPut) {
    // A sample of named task types, each checked three ways: its ordinal, its text, and the value
    // read back from that text.
    const std::tuple<TTipoTarefa, int, const char*> casos[] = {
        {ttaNenhum, 0, "ttaNenhum"},           {ttaRegistro, 1, "ttaRegistro"},
        {ttaArquivo, 4, "ttaArquivo"},         {ttaBackup, 5, "ttaBackup"},
        {ttaFechamentoMensal, 13, "ttaFechamentoMensal"}, {ttaApiWhatsapp, 16, "ttaApiWhatsapp"},
        {ttaDFe, 18, "ttaDFe"},                {ttaDepLog, 19, "ttaDepLog"},
        {ttaEgg, 21, "ttaEgg"},
    };
    for (const auto& [valor, ordinal, nome] : casos) {
        EXPECT_EQ(static_cast<int>(valor), ordinal) << nome;
        EXPECT_EQ(TipoTarefaToStr(valor), nome);
        EXPECT_EQ(StrToTipoTarefa(nome), valor);
    }
    // Walks every ordinal from ttaNenhum (0) to ttaEgg (21) inclusive; each must survive a trip
    // through its text and back, so no two values can share a name.
    for (int ordinal = 0; ordinal <= 21; ++ordinal) {
        const auto valor = static_cast<TTipoTarefa>(ordinal);
        EXPECT_EQ(StrToTipoTarefa(TipoTarefaToStr(valor)), valor) << ordinal;
    }
}

// The stored identifier texts, by ordinal, as the suite's databases hold them.
TEST(TipoTarefa, EveryNameAndOrdinalAsStored) {
    const char* const nomes[] = {
        "ttaNenhum", "ttaRegistro", "ttaDepApresentacaoCliente", "ttaDepApresentacaoContador", "ttaArquivo",
        "ttaBackup", "ttaDepMovimentacaoEstoqueDia", "ttaDepResumoDiarioPedidosVenda",
        "ttaDepResumoDiarioQtdMinEstoque", "ttaDepPermissaoVerificada", "ttaDepPermissaoConcedida",
        "ttaDepOperacaoLimiteDesconto", "ttaDepPedidoVendaLimiteDesconto", "ttaFechamentoMensal",
        "ttaInventarioAnual", "ttaApiBrelix", "ttaApiWhatsapp", "ttaNotificacao", "ttaDFe", "ttaDepLog",
        "ttaDepOne", "ttaEgg",
    };
    // Keeps the loop bound of 22 tied to the table, so a name added without updating the count
    // fails here and the loop never reads past the array.
    ASSERT_EQ(std::size(nomes), 22u);
    for (int ordinal = 0; ordinal < 22; ++ordinal) {
        EXPECT_EQ(TipoTarefaToStr(static_cast<TTipoTarefa>(ordinal)), nomes[ordinal]) << ordinal;
        EXPECT_EQ(static_cast<int>(StrToTipoTarefa(nomes[ordinal])), ordinal) << nomes[ordinal];
    }
    // Ordinal 22, one past ttaEgg, has no name and converts to the empty text.
    EXPECT_EQ(TipoTarefaToStr(static_cast<TTipoTarefa>(22)), "");
}

// Command ordinals are not contiguous: 1 and 32 have no command, so the table skips them.
TEST(Comando, EveryNameAndOrdinalAsStored) {
    const std::pair<int, const char*> comandos[] = {
        {0, "cmdNenhum"},
        {2, "cmdDepApresentacaoClienteEnviarMensagem"},
        {3, "cmdDepApresentacaoContadorEnviarMensagem"},
        {4, "cmdBackupExecutar"},
        {5, "cmdBackupEnviarAviso"},
        {6, "cmdBackupEnviarEmail"},
        {7, "cmdArquivoVerificar"},
        {8, "cmdArquivoBaixar"},
        {9, "cmdArquivoInstalar"},
        {10, "cmdArquivoEnviarAviso"},
        {11, "cmdArquivoEnviarEmail"},
        {12, "cmdDepMovimentacaoEstoqueDiaEnviarMensagem"},
        {13, "cmdDepResumoDiarioPedidosVendaEnviarAviso"},
        {14, "cmdDepResumoDiarioPedidosVendaEnviarEmail"},
        {15, "cmdDepResumoDiarioQtdMinEstoqueEnviarAviso"},
        {16, "cmdDepResumoDiarioQtdMinEstoqueEnviarEmail"},
        {17, "cmdDepPermissaoVerificadaEnviarAviso"},
        {18, "cmdDepPermissaoVerificadaEnviarEmail"},
        {19, "cmdDepPermissaoConcedidaEnviarAviso"},
        {20, "cmdDepPermissaoConcedidaEnviarEmail"},
        {21, "cmdDepOperacaoLimiteDescontoEnviarAviso"},
        {22, "cmdDepOperacaoLimiteDescontoEnviarEmail"},
        {23, "cmdDepPedidoVendaLimiteDescontoEnviarAviso"},
        {24, "cmdDepPedidoVendaLimiteDescontoEnviarEmail"},
        {25, "cmdFechamentoMensalExecutar"},
        {26, "cmdFechamentoMensalEnviarAviso"},
        {27, "cmdFechamentoMensalEnviarEmail"},
        {28, "cmdInventarioAnualExecutar"},
        {29, "cmdInventarioAnualEnviarAviso"},
        {30, "cmdInventarioAnualEnviarEmail"},
        {31, "cmdApiBrelixSolicitarToken"},
        {33, "cmdApiBrelixEnviarComando"},
        {34, "cmdApiWhatsappEnviarMensagem"},
        {35, "cmdNotificacaoEnviarNotificacao"},
        {36, "cmdBackupEnviarNuvem"},
        {37, "cmdBackupGerarCopia"},
        {38, "cmdDFeDistribuicaoExecutar"},
        {39, "cmdBackupRestaurar"},
        {40, "cmdBackupRestaurarZip"},
        {41, "cmdArquivoLimparLog"},
        {42, "cmdNotificacaoVerificacao"},
        {43, "cmdApiWhatsappChecarNumero"},
        {44, "cmdRegistroRegistrarNumero"},
        {45, "cmdEggLoveYou"},
    };
    // Ordinals 0 to 45 are 46 values; taking out the gaps 1 and 32 leaves the 44 entries listed.
    ASSERT_EQ(std::size(comandos), 44u);
    for (const auto& [ordinal, nome] : comandos) {
        EXPECT_EQ(ComandoToStr(static_cast<TComando>(ordinal)), nome) << ordinal;
        EXPECT_EQ(static_cast<int>(StrToComando(nome)), ordinal) << nome;
    }
    // The two gaps and 46, one past cmdEggLoveYou, all convert to the empty text.
    for (int semValor : {1, 32, 46}) EXPECT_EQ(ComandoToStr(static_cast<TComando>(semValor)), "") << semValor;
}

// The six schedule types hold ordinals 0 to 5 in the order listed, checked in both directions.
TEST(TipoAgendamento, StoredNamesAndOrdinalsStayPut) {
    const char* nomes[] = {"tagNenhum", "tagUnico", "tagDiario", "tagSemanal", "tagMensal", "tagAnual"};
    for (int ordinal = 0; ordinal < 6; ++ordinal) {
        EXPECT_EQ(TipoAgendamentoToStr(static_cast<TTipoAgendamento>(ordinal)), nomes[ordinal]);
        EXPECT_EQ(StrToTipoAgendamento(nomes[ordinal]), static_cast<TTipoAgendamento>(ordinal));
    }
}

TEST(Comando, OrdinalsKeepTheirGapsAndNamesRoundTrip) {
    const std::tuple<TComando, int, const char*> casos[] = {
        {cmdNenhum, 0, "cmdNenhum"},
        {cmdDepApresentacaoClienteEnviarMensagem, 2, "cmdDepApresentacaoClienteEnviarMensagem"},
        {cmdBackupExecutar, 4, "cmdBackupExecutar"},
        {cmdArquivoVerificar, 7, "cmdArquivoVerificar"},
        {cmdFechamentoMensalExecutar, 25, "cmdFechamentoMensalExecutar"},
        {cmdApiBrelixSolicitarToken, 31, "cmdApiBrelixSolicitarToken"},
        {cmdApiBrelixEnviarComando, 33, "cmdApiBrelixEnviarComando"},
        {cmdBackupEnviarNuvem, 36, "cmdBackupEnviarNuvem"},
        {cmdApiWhatsappChecarNumero, 43, "cmdApiWhatsappChecarNumero"},
        {cmdRegistroRegistrarNumero, 44, "cmdRegistroRegistrarNumero"},
        {cmdEggLoveYou, 45, "cmdEggLoveYou"},
    };
    for (const auto& [valor, ordinal, nome] : casos) {
        EXPECT_EQ(static_cast<int>(valor), ordinal) << nome;
        EXPECT_EQ(ComandoToStr(valor), nome);
    }
    // Counts the ordinals that have a name; with 1 and 32 skipped this must reach 44, matching the
    // table in the previous test.
    int nomeados = 0;
    for (int ordinal = 0; ordinal <= 45; ++ordinal) {
        const auto valor = static_cast<TComando>(ordinal);
        const std::string nome = ComandoToStr(valor);
        if (ordinal == 1 || ordinal == 32) {
            EXPECT_EQ(nome, "") << ordinal;
            continue;
        }
        ++nomeados;
        // Each named command carries the "cmd" prefix, and its text must read back to the same
        // value.
        EXPECT_TRUE(nome.starts_with("cmd")) << ordinal;
        EXPECT_EQ(StrToComando(nome), valor) << nome;
    }
    EXPECT_EQ(nomeados, 44);
}

// Matching ignores letter case but nothing else: a prefix, a trailing space, the empty text and a
// bare ordinal such as "7" all give 255, the unknown marker, for each of the three types.
TEST(Conversoes, IgnoreLetterCaseAndGiveTheUnknownMarkerForOtherTexts) {
    EXPECT_EQ(StrToComando("CMDARQUIVOBAIXAR"), cmdArquivoBaixar);
    EXPECT_EQ(StrToTipoTarefa("TTAREGISTRO"), ttaRegistro);
    EXPECT_EQ(StrToTipoAgendamento("tagdiario"), tagDiario);
    for (const char* texto : {"cmdArquivo", "", "cmdArquivoBaixar ", "7"}) {
        EXPECT_EQ(static_cast<int>(StrToComando(texto)), 255) << texto;
        EXPECT_EQ(static_cast<int>(StrToTipoTarefa(texto)), 255) << texto;
        EXPECT_EQ(static_cast<int>(StrToTipoAgendamento(texto)), 255) << texto;
    }
    // Each unknown marker converts back to the empty text, not to a name.
    EXPECT_EQ(ComandoToStr(cmdDesconhecido), "");
    EXPECT_EQ(TipoTarefaToStr(ttaDesconhecido), "");
    EXPECT_EQ(TipoAgendamentoToStr(tagDesconhecido), "");
}

// Only some values have a description; ttaDepLog, ttaEgg, cmdRegistroRegistrarNumero and
// cmdArquivoLimparLog must give the empty text rather than their identifier.
TEST(Descricoes, TaskTypesAndCommandsThatHaveOneAndEmptyForTheRest) {
    const std::pair<TTipoTarefa, const char*> tipos[] = {
        {ttaNenhum, "Nenhuma"},
        {ttaRegistro, "Registro de dados"},
        {ttaArquivo, "Arquivo(s) do sistema"},
        {ttaBackup, "Backup de segurança"},
        {ttaFechamentoMensal, "Fechamento mensal"},
        {ttaInventarioAnual, "Inventário anual"},
        {ttaApiBrelix, "Comando: Brelix"},
        {ttaApiWhatsapp, "Envio de mensagens Whatsapp"},
        {ttaNotificacao, "Envio e verificação de notificações do sistema"},
        {ttaDFe, "Distribuição de DFe"},
        {ttaDepLog, ""},
        {ttaEgg, ""},
    };
    for (const auto& [tipo, texto] : tipos) EXPECT_EQ(DescricaoFromTipoTarefa(tipo), texto) << static_cast<int>(tipo);
    const std::pair<TComando, const char*> comandos[] = {
        {cmdArquivoVerificar, "Arquivo: Verificar"},
        {cmdArquivoBaixar, "Arquivo: Baixar"},
        {cmdArquivoInstalar, "Arquivo: Instalar"},
        {cmdArquivoEnviarAviso, "Arquivo: Enviar mensagem"},
        {cmdArquivoEnviarEmail, "Arquivo: Enviar email"},
        {cmdRegistroRegistrarNumero, ""},
        {cmdArquivoLimparLog, ""},
    };
    for (const auto& [comando, texto] : comandos)
        EXPECT_EQ(DescricaoFromComando(comando), texto) << static_cast<int>(comando);
}

namespace {

// Builds a parameter from the four given values; vDateTime keeps whatever TParametro's default
// construction gives it.
TAgendamento::TParametro Parametro(std::string nome, std::string texto, int inteiro, double numero = 0) {
    TAgendamento::TParametro parametro;
    parametro.Nome = std::move(nome);
    parametro.vString = std::move(texto);
    parametro.vInteger = inteiro;
    parametro.vFloat = numero;
    return parametro;
}

} // namespace

// AdicionaParametro keeps duplicates, so three parameters are stored; looking up "ARQUIVO" must
// return the later one ("b.zip" with 2.5), not the first.
TEST(Agendamento, ParametroPeloNomeTakesTheLastExactMatchOrTheEmptyParameter) {
    TAgendamento agendamento;
    agendamento.AdicionaParametro(Parametro("ARQUIVO", "a.zip", 0));
    agendamento.AdicionaParametro(Parametro("ID_BACKUP", "", 7));
    agendamento.AdicionaParametro(Parametro("ARQUIVO", "b.zip", 0, 2.5));
    ASSERT_EQ(agendamento.Parametros.size(), 3u);

    const auto arquivo = agendamento.ParametroPeloNome("ARQUIVO");
    EXPECT_EQ(arquivo.vString, "b.zip");
    EXPECT_EQ(arquivo.vFloat, 2.5);
    EXPECT_EQ(agendamento.ParametroPeloNome("ID_BACKUP").vInteger, 7);
    // "arquivo" differs only in case, "ARQUIVO " has a trailing space, and "" names nothing; each
    // miss returns a parameter whose fields are all empty or zero.
    for (const char* nome : {"arquivo", "ARQUIVO ", ""}) {
        const auto vazio = agendamento.ParametroPeloNome(nome);
        EXPECT_EQ(vazio.Nome, "") << nome;
        EXPECT_EQ(vazio.vString, "") << nome;
        EXPECT_EQ(vazio.vFloat, 0) << nome;
        EXPECT_EQ(vazio.vInteger, 0) << nome;
        EXPECT_EQ(vazio.vDateTime, TDateTime{}) << nome;
    }
}

TEST(Tarefa, CreationAndDestructionAreLoggedWhateverTheServicesSwitch) {
    // An installation without databases, so the task's log lines cannot depend on a database being
    // open.
    testsupport::TestInstallation instalacao(testsupport::TestInstallation::Options{.databases = false});
    {
        // Built and destroyed inside this scope, so the Destroy lines are already in the log when
        // it is read below.
        TTarefa tarefa;
        EXPECT_EQ(tarefa.Agendamento.Comando, cmdNenhum);
        EXPECT_EQ(tarefa.Agendamento.Situacao, sitNenhum);
        EXPECT_FALSE(tarefa.Agendamento.Erro);
    }
    const std::string log = instalacao.LogText();
    std::size_t posicao = 0;
    for (const char* linha : {"TTarefa.Create:", "TTarefa.Create = OK;", "TTarefa.Create;", "TTarefa.Destroy:",
                              "TTarefa.Destroy = OK;", "TTarefa.Destroy;"}) {
        // Each search starts where the previous line was found, so the six lines must appear in
        // this order, not merely somewhere in the log.
        posicao = log.find(linha, posicao);
        ASSERT_NE(posicao, std::string::npos) << linha << "\n" << log;
    }
}

TEST(HoraAgendamentoComando, HhmmSetsTodaysTimeUnlessItHasPassed) {
    const TDateTime sete = EncodeDateTime(2024, 3, 15, 7, 0, 0, 0);
    const TDateTime nove = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    struct Caso { const char* valor; TDateTime agora; TDateTime esperado; };
    // The first two characters are taken as hours and the rest as minutes, added to midnight of
    // the current date. "2500" at 07:00 on 15 March gives 25 hours, which is 01:00 on the 16th.
    // "0790" gives 7 hours and 90 minutes, which is 08:30. A time at or before the current moment
    // returns the current moment, as "0830" at 09:00 does.
    const Caso casos[] = {
        {"0", sete, sete},
        {"0830", sete, EncodeDateTime(2024, 3, 15, 8, 30, 0, 0)},
        {"0830", nove, nove},
        {"8", sete, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0)},
        {"2500", sete, EncodeDateTime(2024, 3, 16, 1, 0, 0, 0)},
        {"0790", sete, EncodeDateTime(2024, 3, 15, 8, 30, 0, 0)},  // no range checks
        {"08h30", sete, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0)},  // minutes "h3" are no integer
        {"xx30", sete, sete},                                       // 00:30 has passed
        {"", sete, sete},
    };
    // On failure the message shows the computed time as well as the input, so a wrong day or hour
    // is visible at once.
    for (const auto& c : casos)
        EXPECT_EQ(HoraAgendamentoComando(c.valor, c.agora), c.esperado)
            << c.valor << " -> " << platform::FormatDateTime("dd/MM/yyyy hh:mm", HoraAgendamentoComando(c.valor, c.agora));
}

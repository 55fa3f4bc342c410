#include "fiscal/UnitDataSuporte.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fiscal/Pastas.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataEmail.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "reports/UnitDataReport.h"
#include "schedules/UnitDataAgendamento.h"

using platform::FormatDateTime;
using platform::TDateTime;

namespace {

namespace fs = std::filesystem;

// The first moment of the month named by the digits of FMes: two of month, then four of
// year ("05/2024"). Raises for a text that names no month.
TDateTime InicioDoMes(const std::string& FMes) {
    const std::string digitos = OnlyNumber(FMes);
    int mes = 0, ano = 0;
    if (digitos.size() >= 6) {
        std::from_chars(digitos.data(), digitos.data() + 2, mes);
        std::from_chars(digitos.data() + 2, digitos.data() + 6, ano);
    }
    if (mes < 1 || mes > 12 || ano < 1) throw std::runtime_error("Mês inválido: \"" + fiscal::Visivel(FMes) + "\"");
    return platform::EncodeDate(ano, mes, 1);
}

// "'dd/MM/yyyy'" for the selection texts, "'dd.MM.yyyy'" for the statements.
std::string DataPesquisa(TDateTime FData) { return "'" + FormatDateTime("dd/MM/yyyy", FData) + "'"; }
std::string DataSQL(TDateTime FData) { return QuotedStr(FormatDateTime("dd.MM.yyyy", FData)); }

// The half-open range of the month on a time stamp column: the index on it serves, and
// every moment of the month's last day is inside.
std::string CondicaoMes(TDateTime FDataIni, TDateTime FDataFin) {
    return "(DATAHORA >= DATE " + DataSQL(FDataIni) + ") AND (DATAHORA < DATE " +
           DataSQL(platform::StartOfTheMonth(FDataFin, 1)) + ")";
}

// Keys and archive identifiers become file names: digits only.
bool SomenteDigitos(std::string_view FChave) {
    return !FChave.empty() && std::all_of(FChave.begin(), FChave.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether FArquivo lies inside FPasta, symbolic links and ".." resolved.
bool DentroDaPasta(const std::string& FArquivo, const std::string& FPasta) {
    std::error_code erro;
    const fs::path arquivo = fs::weakly_canonical(FArquivo, erro);
    if (erro) return false;
    const fs::path pasta = fs::weakly_canonical(FPasta, erro);
    if (erro) return false;
    const auto [fimPasta, fimArquivo] = std::mismatch(pasta.begin(), pasta.end(), arquivo.begin(), arquivo.end());
    // An empty last element stands for the folder's trailing delimiter.
    return (fimPasta == pasta.end() || (fimPasta->empty() && std::next(fimPasta) == pasta.end())) &&
           fimArquivo != arquivo.end();
}

// The file a closing's row names, inside the closings' folder FPastaFechamentos: where
// the row says, or, when the installation has moved since the closing was recorded in
// FPastaFechamento, at the same place inside that month's folder here. Empty when it is
// neither.
std::string ArquivoDoFechamento(const std::string& FArquivo, const std::string& FPastaFechamento,
                                const std::string& FPastaFechamentos) {
    if (DentroDaPasta(FArquivo, FPastaFechamentos)) return FArquivo;
    const fs::path pasta = fs::path(platform::ExcludeTrailingPathDelimiter(FPastaFechamento)).lexically_normal();
    const fs::path lugar = fs::path(FArquivo).lexically_normal().lexically_relative(pasta);
    const fs::path mes = pasta.filename();
    if (lugar.empty() || *lugar.begin() == ".." || mes.empty() || mes == "..") return {};
    const std::string aqui = (fs::path(FPastaFechamentos) / mes / lugar).string();
    return DentroDaPasta(aqui, FPastaFechamentos) ? aqui : std::string();
}

// What the zip FZip lacks of the folder FPasta it was made of, empty when nothing: it
// must read whole (every entry to its end against its CRC) and hold each file of the
// folder under its name (entries carry no folder names) at its size.
std::string FaltaNoZip(const std::string& FZip, const std::string& FPasta) {
    std::string erro;
    std::map<std::string, std::uint64_t> entradas;
    if (!ZipLegivel(FZip, erro, &entradas)) return "arquivo zip não legível: " + fiscal::Visivel(erro, 1024);
    std::vector<std::string> faltando;
    std::size_t arquivos = 0;
    for (const auto& arquivo : fs::recursive_directory_iterator(FPasta)) {
        if (!arquivo.is_regular_file()) continue;
        ++arquivos;
        const std::string nome = arquivo.path().filename().string();
        const auto entrada = entradas.find(nome);
        if (entrada == entradas.end() || entrada->second != arquivo.file_size()) faltando.push_back(nome);
    }
    if (faltando.empty()) return {};
    // Named in a line of bounded length: a month may have thousands of documents.
    constexpr std::size_t kNomesNaLinha = 10;
    std::sort(faltando.begin(), faltando.end());
    std::string motivo = "arquivo zip sem " + std::to_string(faltando.size()) + " de " + std::to_string(arquivos) +
                         " arquivo(s) da pasta: ";
    for (std::size_t i = 0; i < std::min(faltando.size(), kNomesNaLinha); ++i)
        motivo += (i ? ", " : "") + faltando[i];
    if (faltando.size() > kNomesNaLinha) motivo += " e mais " + std::to_string(faltando.size() - kNomesNaLinha);
    return motivo;
}

// A scratch folder made empty for one step and removed with all it holds when the step
// ends, whatever happened; a folder that cannot be made or removed is logged.
class TPastaDescartavel {
public:
    explicit TPastaDescartavel(std::string FCaminho) : FCaminho(std::move(FCaminho)) {
        std::error_code erro;
        fs::remove_all(this->FCaminho, erro);
        FCriada = !erro && fiscal::CriaPasta(this->FCaminho);
        if (erro) AdicionaLog("=Não foi possível limpar a pasta " + this->FCaminho + ": " + erro.message() + ";");
    }
    ~TPastaDescartavel() {
        std::error_code erro;
        fs::remove_all(FCaminho, erro);
        if (erro) AdicionaLog("=Não foi possível remover a pasta " + FCaminho + ": " + erro.message() + ";");
    }
    TPastaDescartavel(const TPastaDescartavel&) = delete;
    TPastaDescartavel& operator=(const TPastaDescartavel&) = delete;

    bool Criada() const { return FCriada; }
    const std::string& Caminho() const { return FCaminho; }

private:
    std::string FCaminho;
    bool FCriada = false;
};

// One transaction for a run of reads on a connection, committed when the run ends. Outside
// an explicit transaction every statement runs in one of its own, and starting each one
// writes the database's header: thousands of documents would cost thousands of writes.
class TLeituraUnica {
public:
    explicit TLeituraUnica(db::Connection* FConexao)
        : FConexao(FConexao && !FConexao->InTransaction() ? FConexao : nullptr) {
        if (this->FConexao) this->FConexao->StartTransaction();
    }
    ~TLeituraUnica() {
        try {
            if (FConexao && FConexao->InTransaction()) FConexao->Commit();
        } catch (const std::exception& e) {
            AdicionaLog(LinhaErro("-Erro = ", e));
        }
    }
    TLeituraUnica(const TLeituraUnica&) = delete;
    TLeituraUnica& operator=(const TLeituraUnica&) = delete;

private:
    db::Connection* FConexao;
};

// What the closing gives the report module for one report of the month.
struct TAjusteRelatorio {
    std::string Pesquisa;
    bool Agrupar = false;  // grouping on, by Campo
    std::string Campo;
    std::string SQL;
    std::string Titulo;  // the file's title, before "yyyy-MM"
};

// The closing's reports; false for any other identifier.
bool AjusteRelatorio(int FId, TDateTime FDataIni, TDateTime FDataFin, TAjusteRelatorio& FAjuste) {
    const std::string i = DataPesquisa(FDataIni), f = DataPesquisa(FDataFin);
    const std::string is = DataSQL(FDataIni), fs = DataSQL(FDataFin);
    const std::string movimento = "WHERE (COALESCE(OPERACAO_DATAENTRADA,OPERACAO_DATA) BETWEEN " + is + " AND " + fs + ") ";
    switch (FId) {
    case 2:
    case 3:
        FAjuste = {"Emissão entre " + i + " e " + f + "; Em ordem crescente por Situação; ", true, "RETORNO",
                   "WHERE (EMISSAO_DT BETWEEN " + is + " AND " + fs + ") ORDER BY RETORNO, NUMERO ",
                   FId == 2 ? "002 - Resumo de NFCe " : "003 - Resumo de NFe "};
        return true;
    case 4:
        FAjuste = {"Entrada entre " + i + " e " + f + "; Em ordem crescente por Entrada; ", false, "",
                   "WHERE (ENTRADA_DT BETWEEN " + is + " AND " + fs + ") ORDER BY ENTRADA_DT ",
                   "004 - Resumo de NF de terceiros "};
        return true;
    case 21:
        FAjuste = {"Data entre " + i + " e " + f +
                       "; Somente documentos autorizados; Em ordem crescente por natureza, produto; ",
                   false, "",
                   "WHERE (OPERACAO_DATA BETWEEN " + is + " AND " + fs +
                       ")  AND (DOCUMENTO_SITUACAO IN (2,100,150))  GROUP BY 1,2,3,4,5 ORDER BY 2,1,4,3 ",
                   "021 - Resumo de movimentação de produtos "};
        return true;
    case 36:
        FAjuste = {"Entrada\\Emissão entre " + i + " e " + f +
                       "; Em ordem crescente por Situação; Somente operações fiscais; Somente documentos "
                       "autorizados; Agrupado em ordem crescente por CFOP; ",
                   true, "NATUREZA_CFOP",
                   movimento + " AND (ID_DOCUMENTO IS NOT NULL)  AND (DOCUMENTO_SITUACAO IN (2,100,150)) "
                               " GROUP BY 1,2,3,4,5,6,7,8,9,11,12 ORDER BY NATUREZA_CFOP ",
                   "036 - Movimentação fiscal de mercadorias por CFOP "};
        return true;
    case 50:
        // Ordered by the group field first: one nature is one group with one subtotal.
        FAjuste = {"Entrada\\Emissão entre " + i + " e " + f +
                       "; Em ordem crescente por Situação; Somente operações fiscais; Agrupado em ordem crescente "
                       "por Natureza; ",
                   true, "NATUREZA_DESCRICAO",
                   movimento + "AND (ID_DOCUMENTO IS NOT NULL) ORDER BY NATUREZA_DESCRICAO, NATUREZA_CFOP ",
                   "050 - Resumo de movimentações "};
        return true;
    default:
        return false;
    }
}

// A piece of the report list as its identifier; raises for a piece that is no integer.
int IdRelatorio(const std::string& FPedaco) {
    const std::string_view texto = platform::Trim(FPedaco);
    int id = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), id);
    if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size())
        throw std::runtime_error("\"" + fiscal::Visivel(FPedaco) + "\" não é um identificador de relatório");
    return id;
}

void LogaPessoa(const std::string& FRotulo, const TAux::TPessoa& FPessoa) {
    AdicionaLog("-" + FRotulo + " = " + std::to_string(FPessoa.Identificador) + " - " + FPessoa.Nome + ";");
    for (std::size_t i = 0; i < FPessoa.Emails.size(); ++i)
        AdicionaLog("-Email " + std::to_string(i) + " = " + FPessoa.Emails[i].Endereco + ";");
}

} // namespace

TDataSuporte::TDataSuporte() : TDataModulo("DataSuporte") {}

TDataSuporte::~TDataSuporte() = default;

bool TDataSuporte::PreparaModuloComplemento() {
    FDataOper = std::make_unique<TDataOperacao>();
    return FDataOper->PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                    QryXmlDB.GetConnection());
}

TAux::TPessoa TDataSuporte::Contador() {
    if (!FDataBase->ConsultaAux("SELECT ID_PESSOA FROM CONTABILIDADE WHERE ID_CONTRIBUINTE = 1;") ||
        FDataBase->qryAux.IsEmpty())
        return {};
    return FDataBase->PessoaFromId(FDataBase->qryAux.FieldByName("ID_PESSOA").AsInteger());
}

void TDataSuporte::LogaEmpresaContador(const TAux::TPessoa& FContador) {
    AdicionaLog("-Prepara: Dados da empresa;");
    LogaPessoa("Emitente", FDataBase->Empresa());
    AdicionaLog("-Prepara: Dados do contador;");
    if (FContador.Identificador != 0) LogaPessoa("Contador", FContador);
}

void TDataSuporte::AdicionaArquivo(const std::string& FCaminho) {
    TArquivosAdd(FArquivos, fs::path(FCaminho).filename().string(), FCaminho, "", "", platform::Now());
}

// ---- The closing ----

bool TDataSuporte::ComandoExecutaFechamentoMensal(const std::string& FMes, bool FEnviarEmail) {
    AdicionaLog("ComandoExecutaFechamentoMensal:");
    bool resultado = false;
    try {
        resultado = [&] {
            AdicionaLog("-FMes = " + FMes + ";");
            AdicionaLog("-FEnviarEmail = " + BoolToSimNao(FEnviarEmail) + ";");
            AdicionaLog("-Verifica: Mês da consulta;");
            std::string mes = FMes;
            if (platform::Trim(mes).empty()) {
                mes = FormatDateTime("MM/yyyy", platform::StartOfTheMonth(platform::Now(), -1));
                AdicionaLog("-Mês = " + mes + ";");
            }

            AdicionaLog("-Verifica: Período da consulta;");
            const TDateTime dataIni = InicioDoMes(mes);
            const TDateTime dataFin = platform::EndOfTheMonth(dataIni);
            AdicionaLog("-Período = " + FormatDateTime("dd/MM/yyyy", dataIni) + " à " +
                        FormatDateTime("dd/MM/yyyy", dataFin) + ";");

            LogaEmpresaContador(Contador());

            AdicionaLog("-Verifica: Pasta temporária;");
            FMesPasta = FormatDateTime("yyyyMM", dataIni);
            FPathTemp = TempDir() + FMesPasta + "/";
            FArquivos.clear();
            AdicionaLog("-Diretório = " + FPathTemp + ";");
            // The package holds this run's files only: what an earlier run of the month
            // left (files of documents whose situation changed since, zips the archiver
            // would add to) goes first.
            std::error_code erro;
            if (fs::exists(FPathTemp, erro)) {
                fs::remove_all(FPathTemp, erro);
                if (erro) {
                    AdicionaLog("=Não foi possível limpar o diretório temporário: " + erro.message() + ";");
                    return false;
                }
                AdicionaLog("-Arquivos de execução anterior removidos;");
            }
            if (!fiscal::CriaPasta(FPathTemp)) {
                AdicionaLog("=Não foi possível criar o diretório temporário;");
                return false;
            }

            AdicionaLog("-Verifica: Executável WinRAR;");
            FExecWinRAR = FDataBase->CaminhoExecWinRAR();
            AdicionaLog("-ExecWinRAR = " + FExecWinRAR + ";");

            AdicionaLog("-Verifica: Geração de fechamento PDF;");
            if (!GeraFechamentoPDF(dataIni, dataFin)) return false;
            AdicionaLog("-Verifica: Geração de fechamento NFe;");
            if (FDataBase->Parametro("MensalNFe", true).AsBoolean() && !GeraFechamentoNFe(dataIni, dataFin))
                return false;
            AdicionaLog("-Verifica: Geração de fechamento NFCe;");
            if (FDataBase->Parametro("MensalNFCe", true).AsBoolean() && !GeraFechamentoNFCe(dataIni, dataFin))
                return false;
            RegistraFechamento(OnlyNumber(mes).substr(0, 6), dataIni, FEnviarEmail);
            AdicionaLog("ComandoExecutaFechamentoMensal = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ComandoExecutaFechamentoMensal;");
    return resultado;
}

void TDataSuporte::RegistraFechamento(const std::string& FReferencia, TDateTime FMesFechado, bool FEnviarEmail) {
    // The marker, the closing, its files and its e-mail schedule stand or fall together: a
    // schedule never points at a closing without rows, a retry never makes a second one.
    db::SQLConnection& conexao = *QryDadosDB.GetConnection();
    const auto exige = [](bool FFeito, const char* FCausa) {
        if (!FFeito) throw std::runtime_error(FCausa);
    };
    conexao.StartTransaction();
    try {
        AdicionaLog("-Registra: Execução;");
        const std::string marcador = "EXECFECHAMENTOMENSAL" + FormatDateTime("yyyyMM", FMesFechado);
        FDataBase->Registro(marcador, true);
        exige(FDataBase->Registro(marcador, false), "Registro de execução não gravado");

        AdicionaLog("-Registra: Fechamento;");
        const int idFechamento = FDataBase->NovoID("GEN_ID_FECHAMENTO", 1);
        exige(FDataBase->ExecutaAuxVinculado("INSERT INTO SISTEMA_FECHAMENTO (ID_FECHAMENTO,REFERENCIA,DATAHORA,ARQUIVO) "
                                             "VALUES (:ID_FECHAMENTO,:REFERENCIA,:DATAHORA,:ARQUIVO);",
                                             {{"ID_FECHAMENTO", db::Variant(idFechamento)},
                                              {"REFERENCIA", db::Variant(FReferencia)},
                                              {"DATAHORA", db::Variant(platform::Now())},
                                              {"ARQUIVO", db::Variant(FPathTemp)}}),
              "Fechamento não gravado");
        for (const TAux::TArquivo& arquivo : FArquivos)
            exige(FDataBase->ExecutaAux("INSERT INTO SISTEMA_FECHAMENTO_ARQUIVO (ID_FECHAMENTO,ARQUIVO) VALUES (" +
                                        std::to_string(idFechamento) + "," + QuotedStr(arquivo.Caminho) + ");"),
                  "Arquivo do fechamento não gravado");

        TDataAgendamento tarefa;
        exige(tarefa.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                   QryXmlDB.GetConnection()),
              "Módulo de tarefas não preparado");
        exige(tarefa.RetiraAgendamentos(EnviosPendentes(FReferencia, idFechamento)),
              "Envio pendente de fechamento anterior não retirado");

        AdicionaLog("-Registra: Agendamento para envio por email;");
        if (!FEnviarEmail) {
            AdicionaLog("-Envio por email não definido;");
        } else {
            int idAgendamento = 0;
            const auto parametros = [&](int FId) {
                return tarefa.RegistraAgendamentoParametroInteger(FId, "ID_FECHAMENTO", idFechamento);
            };
            exige(tarefa.RegistraAgendamentoComParametros(idAgendamento, FDataBase->Equipamento().IdEquipamento,
                                                          ttaFechamentoMensal, tagUnico, cmdFechamentoMensalEnviarEmail,
                                                          platform::Now(), {}, parametros),
                  "Agendamento do envio por email não registrado");
        }
        conexao.Commit();
    } catch (...) {
        if (conexao.InTransaction()) conexao.Rollback();
        throw;
    }
}

std::vector<int> TDataSuporte::EnviosPendentes(const std::string& FReferencia, int FIdFechamento) {
    // The earlier closings' packages were in the folder this run has just rebuilt: their
    // e-mails would send this run's files under their lists, or fail on the ones it
    // did not make again.
    if (!FDataBase->ConsultaAux(
            "SELECT agd.ID_AGENDAMENTO, fec.ID_FECHAMENTO FROM TAREFA_AGENDAMENTO agd "
            "JOIN TAREFA_AGENDAMENTO_PARAMETRO par ON par.ID_AGENDAMENTO = agd.ID_AGENDAMENTO "
            "AND par.NOME = 'ID_FECHAMENTO' "
            "JOIN SISTEMA_FECHAMENTO fec ON fec.ID_FECHAMENTO = par.VINTEGER "
            "WHERE agd.COMANDO = " +
            QuotedStr(ComandoToStr(cmdFechamentoMensalEnviarEmail)) +
            " AND agd.EXECUCAO IS NULL AND fec.REFERENCIA = " + QuotedStr(FReferencia) +
            " AND fec.ID_FECHAMENTO <> " + std::to_string(FIdFechamento) + ";"))
        throw std::runtime_error("Envios pendentes do mês não verificados");
    std::vector<int> agendamentos;
    db::SQLQuery& q = FDataBase->qryAux;
    for (q.First(); !q.Eof(); q.Next()) {
        AdicionaLog("-Envio pendente do fechamento " + q.Fields(1).AsString() + " retirado;");
        agendamentos.push_back(q.Fields(0).AsInteger());
    }
    return agendamentos;
}

// ---- The reports ----

bool TDataSuporte::GeraFechamentoPDF(TDateTime FDataIni, TDateTime FDataFin) {
    AdicionaLog("GeraFechamentoPDF:");
    bool resultado = false;
    try {
        resultado = [&] {
            AdicionaLog("-Verifica: Relatórios à serem gerado(s);");
            const std::string lista = FDataBase->Parametro("MensalRelatoriosID", "02,03,04,21,36").AsString();
            if (platform::Trim(lista).empty()) {
                AdicionaLog("=Nenhum relatório definido para o fechamento (MensalRelatoriosID);");
                return false;
            }
            // Freed on every path.
            const auto relatorio = std::make_unique<TDataReport>();
            if (!relatorio->PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(),
                                          QryDadosDB.GetConnection(), QryXmlDB.GetConnection()))
                return false;
            const std::string pasta = FPathTemp + FMesPasta + " Relatórios/";
            AdicionaLog("-Executa: Geração dos relatório(s);");
            for (const std::string& pedaco : SplitStringAux(",", lista, 0)) {
                const int id = IdRelatorio(pedaco);
                AdicionaLog("-Id. relatório = " + std::to_string(id) + ";");
                TAjusteRelatorio ajuste;
                if (!AjusteRelatorio(id, FDataIni, FDataFin, ajuste)) {
                    AdicionaLog("=Relatório não previsto no fechamento: " + std::to_string(id) + ";");
                    return false;
                }
                relatorio->SetIdentificador(id);
                relatorio->Pesquisa = ajuste.Pesquisa;
                if (ajuste.Agrupar) {
                    relatorio->Grupo01Agrupar = true;
                    relatorio->Grupo01Campo = ajuste.Campo;
                }
                relatorio->Dataset01SQL = ajuste.SQL;
                relatorio->Arquivo = pasta + ajuste.Titulo + FormatDateTime("yyyy-MM", FDataIni);
                relatorio->GerarPDF = true;
                report::Report* gerado = nullptr;
                if (!relatorio->ExecutaConsulta(id) || !relatorio->GeraRelatorio(gerado, TAux::racGerarPDF))
                    return false;
                AdicionaLog("-Arquivo = " + relatorio->Arquivo + ";");
                if (!fiscal::ArquivoExiste(relatorio->Arquivo)) {
                    AdicionaLog("-Arquivo não encontrado;");
                    return false;
                }
                AdicionaArquivo(relatorio->Arquivo);
            }
            FDataBase->Registro("REL" + FMesPasta, true);
            AdicionaLog("GeraFechamentoPDF = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("GeraFechamentoPDF;");
    return resultado;
}

// ---- The documents ----

bool TDataSuporte::ExportaDocumento(const std::string& FChave, const std::string& FPasta, const std::string& FSufixo,
                                    bool FImprime) {
    if (!fiscal::CriaPasta(FPasta)) return false;
    if (!SomenteDigitos(FChave)) {
        AdicionaLog("=Chave inválida: \"" + fiscal::Visivel(FChave) + "\";");
        return true;
    }
    const std::string xml = FDataOper->ChaveToArquivoXML(FChave, FPasta + FChave + FSufixo);
    if (xml.empty() || !fiscal::ArquivoExiste(xml)) {
        AdicionaLog("-Arquivo xml não encontrado;");
        return true;
    }
    // A document the printer refuses (a cancellation event, no authorisation) keeps its
    // XML and is left without printout; the printer logs why.
    if (FImprime) FDataOper->ArquivoXMLToArquivoPDF(xml, "");
    return true;
}

bool TDataSuporte::CompactaPasta(const std::string& FPasta, const std::string& FSemZip) {
    const std::string zip = FPasta + ".zip";
    // Info-ZIP adds to an existing archive: a zip of an earlier run must not survive.
    std::error_code erro;
    fs::remove(zip, erro);
    if (erro) {
        AdicionaLog("=Não foi possível remover o arquivo zip anterior " + zip + ": " + erro.message() + ";");
        return false;
    }
    // A folder whose documents all lacked their XML has nothing to pack.
    if (!fs::is_directory(FPasta, erro) || fs::is_empty(FPasta, erro)) {
        AdicionaLog(FSemZip);
        return true;
    }
    // The archiver writes the zip under a temporary name first and leaves it behind when
    // it fails (a full disk): it gets a folder of its own, which goes whatever happened.
    const TPastaDescartavel temporaria(FPasta + ".tmp");
    if (!temporaria.Criada()) return false;
    // Recursive, entries without folder names, no folder entries.
    const std::vector<std::string> parametros = {"-q", "-r", "-j", "-D", "-b", temporaria.Caminho(), zip, FPasta + "/"};
    int codigo = 0;
    const bool iniciado = ExecAndWait(FExecWinRAR, parametros, &codigo);
    // A zip that does not count never stays under the package's name.
    const auto falha = [&](const std::string& FMotivo) {
        std::string linha = "=Erro ao comprimir arquivos. " + FExecWinRAR;
        for (const std::string& parametro : parametros) linha += " \"" + parametro + "\"";
        AdicionaLog(linha + " (" + FMotivo + ");");
        fs::remove(zip, erro);
        if (erro) AdicionaLog("=Não foi possível remover o arquivo zip " + zip + ": " + erro.message() + ";");
        return false;
    };
    if (!iniciado) return falha("não iniciado");
    if (codigo != 0) return falha("código de saída " + std::to_string(codigo));
    // A folder that holds documents and yields no zip is a package without them.
    if (!fiscal::ArquivoExiste(zip)) {
        AdicionaLog(FSemZip);
        return falha("arquivo zip não gravado");
    }
    try {
        // Fiscal documents: the logs' mode, not the archiver's.
        platform::SetFileAccess(zip, platform::FileAccess::OwnerAndGroup);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        return false;
    }
    // What the archiver says it wrote is not yet the package: the zip must read whole and
    // hold the folder.
    std::string falta;
    try {
        falta = FaltaNoZip(zip, FPasta);
    } catch (const std::exception& e) {
        falta = std::string("pasta não lida: ") + e.what();
    }
    if (!falta.empty()) return falha(falta);
    AdicionaArquivo(zip);
    return true;
}

bool TDataSuporte::GeraFechamentoNFe(TDateTime FDataIni, TDateTime FDataFin) {
    AdicionaLog("DataSuporte.GeraFechamentoNFe:");
    bool resultado = false;
    try {
        resultado = [&] {
            AdicionaLog("-Prepara: Componentes;");
            if (!FDataOper->ConfiguraNFe(0, 1)) {
                AdicionaLog("-Não foi possível configurar o componente de NFe;");
                return false;
            }
            if (!FDataOper->ConfiguraDANFe()) {
                AdicionaLog("-Não foi possível configurar o componente do DANFE;");
                return false;
            }
            AdicionaLog("-Executa: Consulta de registro(s);");
            db::ClientDataSet& notas = FDataOper->cdsNFe;
            std::optional<TLeituraUnica> dados(QryDadosDB.GetConnection()), xml(QryXmlDB.GetConnection());
            if (!Consulta(notas, FDataOper->qryNFe,
                          "SELECT * FROM NFE WHERE " + CondicaoMes(FDataIni, FDataFin) +
                              " AND (NF_STATUS IN (100,150)) ORDER BY DATAHORA;"))
                return false;
            if (notas.IsEmpty()) {
                AdicionaLog("-Nenhum registro encontrado;");
                return true;
            }
            AdicionaLog("-Executa: Geração de arquivo(s) com situação = Autorizada(s);");
            const std::string pasta = FPathTemp + FMesPasta + " NFe Autorizadas";
            const bool imprime = FDataBase->Parametro("MensalDANFe", 1).AsInteger() == 1;
            for (notas.First(); !notas.Eof(); notas.Next()) {
                if (!DFeSituacaoAutorizado(notas.FieldByName("NF_STATUS").AsInteger())) continue;
                const std::string chave(platform::Trim(notas.FieldByName("NF_CHAVE").AsString()));
                AdicionaLog("-Chave de acesso = " + fiscal::Visivel(chave) + ";");
                if (!ExportaDocumento(chave, pasta + "/", "-NFe.xml", imprime)) return false;
            }
            dados.reset();
            xml.reset();
            AdicionaLog("-Executa: Compactação dos arquivo(s) gerado(s);");
            if (!CompactaPasta(pasta, "-Arquivo zip não encontrado;")) return false;
            AdicionaLog("-Registra: Execução;");
            FDataBase->Registro("NFE" + FMesPasta, true);
            AdicionaLog("-DataSuporte.GeraFechamentoNFe = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataSuporte.GeraFechamentoNFe;");
    return resultado;
}

bool TDataSuporte::GeraFechamentoNFCe(TDateTime FDataIni, TDateTime FDataFin) {
    AdicionaLog("DataSuporte.GeraFechamentoNFCe:");
    bool resultado = false;
    try {
        resultado = [&] {
            AdicionaLog("-Prepara: Componentes;");
            if (!FDataOper->ConfiguraNFCe(0)) {
                AdicionaLog("-Não foi possível configurar o componente de NFCe;");
                return false;
            }
            if (!FDataOper->ConfiguraDANFCe()) {
                AdicionaLog("-Não foi possível configurar o componente do DANFCE;");
                return false;
            }
            AdicionaLog("-Executa: Consulta de registro(s);");
            db::ClientDataSet& notas = FDataOper->cdsNFCe;
            db::ClientDataSet& eventos = FDataOper->cdsNFCeEvento;
            std::optional<TLeituraUnica> dados(QryDadosDB.GetConnection()), xml(QryXmlDB.GetConnection());
            if (!Consulta(notas, FDataOper->qryNFCe,
                          "SELECT * FROM NFCE WHERE " + CondicaoMes(FDataIni, FDataFin) + " ORDER BY NUMERO;") ||
                !Consulta(eventos, FDataOper->qryNFCeEvento,
                          "SELECT * FROM NFCE_EVENTO WHERE " + CondicaoMes(FDataIni, FDataFin) +
                              " AND (TP_EVENTO = '102') ORDER BY DATAHORA;"))
                return false;
            if (notas.IsEmpty() && eventos.IsEmpty()) {
                AdicionaLog("-Nenhum registro encontrado;");
                return true;
            }

            const std::string prefixo = FPathTemp + FMesPasta + " NFCe ";
            const std::string autorizadas = prefixo + "Autorizadas", canceladas = prefixo + "Canceladas";
            const std::string inutilizadas = prefixo + "Inutilizadas (Data da operação)";
            const std::string inutilizadasEvento = prefixo + "Inutilizadas (Data do evento)";
            const bool imprime = FDataBase->Parametro("MensalDANFCe", 0).AsInteger() == 1;
            const auto exporta = [&](const std::string& FChave, const std::string& FPasta, const char* FSufixo,
                                     bool FImprime) {
                if (!ExportaDocumento(std::string(platform::Trim(FChave)), FPasta + "/", FSufixo, FImprime))
                    throw std::runtime_error("Não foi possível criar a pasta " + FPasta);
            };

            AdicionaLog("-Executa: Preparação do(s) arquivo(s) processado(s);");
            for (notas.First(); !notas.Eof(); notas.Next()) {
                const int situacao = notas.FieldByName("ID_STATUSNFCE").AsInteger();
                AdicionaLog("-Nº = " + notas.FieldByName("NUMERO").AsString() + "; -Situação = " +
                            std::to_string(situacao) + "; -Chave = " +
                            fiscal::Visivel(notas.FieldByName("CHAVE").AsString()) + ";");
                const int id = notas.FieldByName("ID_NFCE").AsInteger();
                if (DFeSituacaoAutorizado(situacao))
                    exporta(FDataOper->IdArquivoFromNFCe(id), autorizadas, "-nfce.xml", imprime);
                if (DFeSituacaoCancelado(situacao))
                    exporta(FDataOper->IdArquivoFromNFCe(id), canceladas, "-nfce-can.xml", imprime);
                if (DFeSituacaoInutilizado(situacao))
                    exporta(FDataOper->IdArquivoFromNFCe(id), inutilizadas, "-nfce-inu.xml", false);
                if (!DFeSituacaoProcessado(situacao)) AdicionaLog("-Não processado;");
            }

            AdicionaLog("-Executa: Preparação do(s) arquivo(s) inutilizado(s) (Data do evento);");
            for (eventos.First(); !eventos.Eof(); eventos.Next())
                if (eventos.FieldByName("CONFIRMADO").AsInteger() == 1)
                    exporta(eventos.FieldByName("ID_ARQUIVO").AsString(), inutilizadasEvento, "-nfce-inu.xml", false);
            dados.reset();
            xml.reset();

            const std::pair<std::string, const char*> pastas[] = {
                {autorizadas, "Autorizadas"},
                {canceladas, "Canceladas"},
                {inutilizadas, "Inutilizadas (Data da operação)"},
                {inutilizadasEvento, "Inutilizadas (Data do evento)"}};
            for (const auto& [pasta, rotulo] : pastas) {
                AdicionaLog(std::string("-Executa: Compactação dos arquivo(s) gerado(s) = ") + rotulo);
                std::error_code erro;
                if (fs::is_directory(pasta, erro) &&
                    !CompactaPasta(pasta, "-Arquivo zip(" + pasta + ".zip) não encontrado;"))
                    return false;
            }
            AdicionaLog("-Registra: Execução;");
            FDataBase->Registro("NFCE" + FMesPasta, true);
            AdicionaLog("-DataSuporte.GeraFechamentoNFCe = OK;");
            return true;
        }();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataSuporte.GeraFechamentoNFCe;");
    return resultado;
}

// ---- The e-mail ----

bool TDataSuporte::ComandoEnviaEmailFechamentoMensal(int FIdFechamento) {
    AdicionaLog("ComandoEnviaEmailFechamentoMensal:");
    bool resultado = false;
    try {
        const std::string id = std::to_string(FIdFechamento);
        AdicionaLog("-Id. fechamento = " + id + ";");
        AdicionaLog("-Verifica: Dados do fechamento;");
        db::SQLQuery& consulta = FDataBase->qryAux;
        if (!FDataBase->ConsultaAux("SELECT * FROM SISTEMA_FECHAMENTO WHERE ID_FECHAMENTO = " + id + "; ")) {
            AdicionaLog("--");
            return false;
        }
        if (consulta.IsEmpty()) {
            AdicionaLog("-Registro de fechamento não encontrado;");
            AdicionaLog("--");
            return false;
        }
        const std::string pastaFechamento = platform::NativePath(consulta.FieldByName("ARQUIVO").AsString());
        // "052024" is "05/2024".
        const std::string referencia = OnlyNumber(consulta.FieldByName("REFERENCIA").AsString());
        const std::string mes = referencia.substr(0, 2) + "/" + (referencia.size() > 2 ? referencia.substr(2, 4) : "");

        AdicionaLog("-Verifica: Arquivo(s) para envio;");
        if (!FDataBase->ConsultaAux("SELECT * FROM SISTEMA_FECHAMENTO_ARQUIVO WHERE ID_FECHAMENTO = " + id + "; ")) {
            AdicionaLog("--");
            return false;
        }
        // The rows name files by path: only files of the closings' own folder leave by e-mail.
        // A package that lost a file, or names one it may not send, is not sent: the
        // accountant would take it for the whole.
        std::vector<std::string> anexos;
        bool completo = true;
        for (consulta.First(); !consulta.Eof(); consulta.Next()) {
            const std::string registrado = platform::NativePath(consulta.FieldByName("ARQUIVO").AsString());
            const std::string arquivo = ArquivoDoFechamento(registrado, pastaFechamento, TempDir());
            if (arquivo.empty()) {
                AdicionaLog("=Arquivo fora da pasta dos fechamentos: " + fiscal::Visivel(registrado, 1024) + ";");
                completo = false;
                continue;
            }
            if (arquivo != registrado)
                AdicionaLog("-Arquivo " + fiscal::Visivel(registrado, 1024) + " procurado em " +
                            fiscal::Visivel(arquivo, 1024) + ";");
            if (!fiscal::ArquivoExiste(arquivo)) {
                AdicionaLog("=Arquivo do fechamento não encontrado: " + fiscal::Visivel(arquivo, 1024) + ";");
                completo = false;
            } else {
                anexos.push_back(arquivo);
            }
        }
        if (!completo) {
            AdicionaLog("-Email não enviado;");
            AdicionaLog("--");
            return false;
        }

        const TAux::TPessoa contador = Contador();
        LogaEmpresaContador(contador);
        const TAux::TPessoa& empresa = FDataBase->Empresa();

        AdicionaLog("-Prepara: Dados do email;");
        const std::string assunto = mes + " - " + empresa.Nome;
        const std::string texto = "Fechamento mensal referente ao mês de " + mes + ".\r\n\r\n" + empresa.Nome +
                                  " - " + empresa.Fantasia + "\r\nCNPJ: " + empresa.CNPJCPF +
                                  "\r\nInscrição: " + empresa.IE + "\r\n";

        AdicionaLog("-Executa: Envio do email;");
        const auto email = std::make_unique<TDataEmail>();
        bool enviado = email->PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(),
                                            QryDadosDB.GetConnection(), QryXmlDB.GetConnection());
        if (enviado) {
            email->NovoEmail();
            email->RegistraTexto(texto, true);
            email->RegistraAssunto(assunto);
            for (std::size_t i = 0; i < empresa.Emails.size(); ++i) {
                if (i == 0) email->RegistraEndereco(empresa.Emails[i].Endereco);
                else email->RegistraEndCopia(empresa.Emails[i].Endereco);
            }
            for (const TAux::TPesEmail& endereco : contador.Emails) email->RegistraEndCopia(endereco.Endereco);
            for (const std::string& anexo : anexos) email->RegistraAnexo(fs::path(anexo).filename().string(), anexo);
            enviado = email->EnviaEmail();
        }
        if (enviado) {
            AdicionaLog("=\"ComandoEnviaEmailFechamentoMensal\" executado com sucesso;");
            resultado = true;
        } else {
            AdicionaLog("-Email não enviado;");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = false;
    }
    AdicionaLog("--");
    return resultado;
}

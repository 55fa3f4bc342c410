#include "foundation/UnitDataAux.h"

#include <algorithm>
#include <filesystem>

#include "foundation/uAuxVCL.h"
#include "platform/IniFile.h"
#include "platform/MessagePump.h"
#include "platform/Paths.h"

std::string FReconcile;
std::string FException;

namespace {

constexpr int kTamanhoParametro = 64;   // CONFIG_PARAMETRO.PARAMETRO
constexpr int kTamanhoValor = 100;      // CONFIG_PARAMETRO.VALOR

// Blank as the statement helpers see it: nothing but spaces and control characters.
bool SemTexto(std::string_view texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

int TamanhoTexto(std::string_view texto) {
    int caracteres = 0;
    for (const unsigned char c : texto)
        if ((c & 0xC0) != 0x80) ++caracteres;
    return caracteres;
}

// The step both kinds share: a missing Config.ini is created when the default database
// exists, so the installation's settings have a file to live in. It receives the
// installed defaults of the credentials too (the database password among them), and
// with them becomes readable by its owner only.
void RegistraArquivoConfiguracao(const std::string& FNome, const std::string& padrao) {
    AdicionaLog("-Verifica: Arquivo de configuração;");
    if (std::filesystem::exists(ArquivoConfig()) || !std::filesystem::exists(padrao)) return;
    AdicionaLog("-Registra: Arquivo de configuração = " + ArquivoConfig() + ";");
    platform::IniFile ini(ArquivoConfig());
    ini.WriteString(FNome, "Database", padrao);
    ini.UpdateFile();
    GravaCredenciaisPadrao(false);
}

template <class Conexao, class Passos>
void ConfiguraConexaoCom(Conexao& FConexao, const std::string& FNome, Passos&& passos) {
    AdicionaLog("DataAux.ConfiguraConexao:");
    AdicionaLog("-FConexao = " + FConexao.Name() + ";");
    AdicionaLog("-FNome = " + FNome + ";");
    AdicionaLog("-Prepara: Configuração padrão;");
    try {
        passos(CaminhoBancoPadrao(FNome));
        RegistraSegredo(FConexao.Params.Value("Password"));
        AdicionaLog("-DataAux.ConfiguraConexao = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataAux.ConfiguraConexao;");
}

template <class Query, class Conexao>
bool DefineConexaoCom(db::DataModule& FDataModule, Conexao* FConDados, Conexao* FConXml, std::string_view nomeXml) {
    for (db::Component* componente : FDataModule.Components()) {
        auto* query = dynamic_cast<Query*>(componente);
        if (!query) continue;
        query->SetConnection(FConDados);
        if (FConXml && query->Name() == nomeXml) query->SetConnection(FConXml);
    }
    return true;
}

void LogEmUso(const db::Component& componente) { AdicionaLog("=Dataset(" + componente.Name() + ") em uso;"); }

} // namespace

// ---- Connection set-up and module wiring ----

std::string SenhaBancoPadrao() { return RegistraSegredo(ParametroIni("CREDENCIAIS", "SenhaBanco", "", false)); }

std::string CaminhoBancoPadrao(const std::string& FNome) {
    const auto pai = (std::filesystem::path(PastaExec()) / "..").lexically_normal();
    return platform::IncludeTrailingPathDelimiter(pai.string()) + "Base/" + FNome + ".FDB";
}

void ConfiguraConexao(db::SQLConnection& FConexao, const std::string& FNome) {
    ConfiguraConexaoCom(FConexao, FNome, [&](const std::string& padrao) {
        // A Config.ini created now already holds the database password the defaults take.
        RegistraArquivoConfiguracao(FNome, padrao);
        FConexao.Disconnect();
        FConexao.ConnectionName = FNome;
        FConexao.DriverName = "Firebird";
        FConexao.Params.Clear();
        FConexao.Params.SetValue("Database", padrao);
        FConexao.Params.SetValue("User_Name", "SYSDBA");
        FConexao.Params.SetValue("Password", SenhaBancoPadrao());
        FConexao.Params.SetValue("ServerCharSet", "win1252");
        FConexao.Params.SetValue("UseUnicode", "False");
        AdicionaLog("-Prepara: Configuração definida;");
        if (!std::filesystem::exists(ArquivoConfig())) return;
        const platform::IniFile ini(ArquivoConfig());
        // A file without this connection's section (one created for DADOS only) keeps
        // the defaults; an empty parameter list could never connect.
        if (!ini.SectionExists(FNome)) return;
        FConexao.Params.Clear();
        for (const auto& [chave, valor] : ini.ReadSectionValues(FNome)) FConexao.Params.Add(chave + "=" + valor);
        if (FConexao.Params.Value("User_Name").empty()) FConexao.Params.SetValue("User_Name", "SYSDBA");
        if (FConexao.Params.Value("Password").empty()) FConexao.Params.SetValue("Password", SenhaBancoPadrao());
    });
}

void ConfiguraConexao(db::FDConnection& FConexao, const std::string& FNome) {
    ConfiguraConexaoCom(FConexao, FNome, [&](const std::string& padrao) {
        // A Config.ini created now already holds the database password the defaults take.
        RegistraArquivoConfiguracao(FNome, padrao);
        FConexao.Disconnect();
        FConexao.Params.Clear();
        FConexao.Params.Add("DriverID=FB");
        FConexao.Params.Add("Database=" + padrao);
        FConexao.Params.Add("User_Name=SYSDBA");
        FConexao.Params.Add("Password=" + SenhaBancoPadrao());
        FConexao.Params.Add("CharacterSet=WIN1252");
        if (!std::filesystem::exists(ArquivoConfig())) return;
        AdicionaLog("-Carrega: Arquivo de configuração = " + ArquivoConfig() + ";");
        for (const char* chave : {"Database", "User_Name", "Password", "Port", "CharacterSet"}) {
            const std::string valor = ParametroIni(FNome, chave, "", false);
            if (!valor.empty()) FConexao.Params.SetValue(chave, valor);
        }
    });
}

bool DefineConexao(db::DataModule& FDataModule, db::SQLConnection* FConDados, db::SQLConnection* FConXml) {
    return DefineConexaoCom<db::SQLQuery>(FDataModule, FConDados, FConXml, "QryXmlDB");
}

bool DefineConexao(db::DataModule& FDataModule, db::FDConnection* FConDados, db::FDConnection* FConXml) {
    return DefineConexaoCom<db::FDQuery>(FDataModule, FConDados, FConXml, "QryXml");
}

// ---- Query helpers and write-back ----

std::string QuotedStr(std::string_view FTexto) {
    std::string resultado = "'";
    for (const char c : FTexto) {
        resultado += c;
        if (c == '\'') resultado += '\'';
    }
    return resultado + "'";
}

namespace {

// Closes, loads and opens a client dataset through its query.
void CarregaCliente(db::ClientDataSet& FClient, db::Query& FQuery, const std::string& FSQL, bool FOpen) {
    FClient.Close();
    FQuery.Close();
    if (FClient.Provider() != &FQuery) FClient.SetProvider(&FQuery, FClient.KeyFields());
    FQuery.SetSQL(FSQL);
    if (FOpen) FClient.Open();
}

} // namespace

bool Consulta(db::ClientDataSet& FClient, db::SQLQuery& FQuery, const std::string& FSQL, bool FOpen,
              bool /*ShowError*/, bool /*UseThread*/) {
    AdicionaLog("Consulta:");
    if (FClient.Tag == 1) {
        LogEmUso(FClient);
        return false;
    }
    FClient.Tag = 1;
    try {
        CarregaCliente(FClient, FQuery, FSQL, FOpen);
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    FClient.Tag = 0;
    platform::ProcessMessages();
    return FClient.Active();
}

bool Consulta(db::ClientDataSet& FClient, db::FDQuery& FQuery, const std::string& FSQL, bool FOpen,
              bool /*ShowError*/, bool /*UseThread*/) {
    AdicionaLog("ConsultaFD:");
    bool aberto = false;
    try {
        CarregaCliente(FClient, FQuery, FSQL, FOpen);
        aberto = FClient.Active();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("ConsultaFD;");
    return aberto;
}

bool AplicaAtualizacoes(db::ClientDataSet& FClient) {
    const std::string nome = FClient.Name().size() > 3 ? FClient.Name().substr(3) : std::string();
    try {
        FClient.OnReconcileError = TDataAux::ClientOnReconcileError;
        if (FClient.ApplyUpdates(0) != 0) throw db::DatabaseError(FReconcile);
        AdicionaLog("Registro(s) do " + nome + " gravado(s) com sucesso");
        return true;
    } catch (const std::exception& e) {
        GravaERRO(dynamic_cast<const db::DatabaseError*>(&e) ? "EDatabaseError" : "Exception", nome + ": " + e.what());
        return false;
    }
}

// ---- TDataAux ----

TDataAux::TDataAux() : TDataModuloConexoes("DataAux") {
    qryParametro.SetSQL("SELECT * FROM CONFIG_PARAMETRO");
    cdsParametro.SetProvider(&qryParametro, {"ID_PARAMETRO"});
}

bool TDataAux::PreparaModulo(db::FDConnection* FConDados, db::FDConnection* FConXml, db::SQLConnection* FConDadosDB,
                             db::SQLConnection* FConXmlDB, int FIdEmpresa) {
    AdicionaLog("DataAux.PreparaModulo:");
    bool resultado = false;
    try {
        if (DefineConexao(*this, FConDadosDB, FConXmlDB) && DefineConexao(*this, FConDados, FConXml)) {
            FEquipamento = EquipamentoPCLocal();
            // The phone defaults come before the company, whose phones are normalised with them.
            FFoneCodPaisPadrao = Parametro("FoneNumeroTratadoCodPaisPadrao", "55").AsString();
            FFoneCodDDDPadrao = Parametro("FoneNumeroTratadoDDDPadrao", "61").AsString();
            FEmpresa = PessoaFromId(FIdEmpresa);
            AdicionaLog("DataAux.PreparaModulo = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("DataAux.PreparaModulo;");
    return resultado;
}

bool TDataAux::ConsultaAux(const std::string& FSQL, bool FExec, int FQryNumber) {
    // Only 1 and 2 are in use; any other number takes the first work query.
    return ConsultaAuxParametros(FSQL, FExec, FQryNumber == 2 ? qryAux2 : qryAux, {});
}

bool TDataAux::ConsultaAuxVinculado(const std::string& FSQL, const TParametrosSQL& FParametros) {
    return ConsultaAuxParametros(FSQL, true, qryAux, FParametros);
}

bool TDataAux::ConsultaAuxParametros(const std::string& FSQL, bool FExec, db::SQLQuery& FQuery,
                                     const TParametrosSQL& FParametros) {
    AdicionaLog("ConsultaAux:");
    if (SemTexto(FSQL)) return false;
    if (FQuery.Tag == 1) {
        LogEmUso(FQuery);
        return false;
    }
    FQuery.Tag = 1;
    try {
        FQuery.Close();
        FQuery.SetSQL(FSQL);
        VinculaParametros(FQuery, FParametros);
        if (FExec) FQuery.Open();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    FQuery.Tag = 0;
    platform::ProcessMessages();
    return FExec && FQuery.Active();
}

bool TDataAux::ConsultaXml(const std::string& FSQL, bool FExec) { return ConsultaXmlParametros(FSQL, FExec, {}); }

bool TDataAux::ConsultaXmlVinculado(const std::string& FSQL, const TParametrosSQL& FParametros) {
    return ConsultaXmlParametros(FSQL, true, FParametros);
}

bool TDataAux::ConsultaXmlParametros(const std::string& FSQL, bool FExec, const TParametrosSQL& FParametros) {
    AdicionaLog("ConsultaXml:");
    if (SemTexto(FSQL)) return false;
    QryXmlDB.Close();
    QryXmlDB.SetSQL(FSQL);
    VinculaParametros(QryXmlDB, FParametros);
    if (!FExec) return false;
    QryXmlDB.Open();
    return true;
}

bool TDataAux::ExecutaAux(const std::string& FSQL, bool FExec, int /*FQryNumber: always work query 1*/) {
    return ExecutaAuxParametros(FSQL, FExec, {});
}

void VinculaParametros(db::Query& FQuery, const TParametrosSQL& FParametros) {
    for (const auto& [nome, valor] : FParametros) FQuery.ParamByName(nome).SetValue(valor);
}

bool TDataAux::ExecutaAuxVinculado(const std::string& FSQL, const TParametrosSQL& FParametros) {
    return ExecutaAuxParametros(FSQL, true, FParametros);
}

bool TDataAux::ExecutaAuxParametros(const std::string& FSQL, bool FExec, const TParametrosSQL& FParametros) {
    AdicionaLog("ExecutaAux:");
    if (SemTexto(FSQL)) return false;
    if (qryAux.Tag == 1) {
        LogEmUso(qryAux);
        return false;
    }
    qryAux.Tag = 1;
    bool resultado = false;
    try {
        qryAux.Close();
        qryAux.SetSQL(FSQL);
        AdicionaLog(FSQL);
        if (FExec) {
            VinculaParametros(qryAux, FParametros);
            qryAux.ExecSQL();
            AdicionaLog("-RowsAffected = " + std::to_string(qryAux.RowsAffected()) + ";");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    qryAux.Tag = 0;
    platform::ProcessMessages();
    return resultado;
}

bool TDataAux::ExecutaXml(const std::string& FSQL, bool FExec, bool /*UseThread*/) {
    AdicionaLog("ExecutaXml:");
    if (SemTexto(FSQL)) return false;
    if (QryXmlDB.Tag == 1) {
        LogEmUso(QryXmlDB);
        return false;
    }
    QryXmlDB.Tag = 1;
    bool resultado = false;
    try {
        QryXmlDB.Close();
        QryXmlDB.SetSQL(FSQL);
        if (FExec) {
            QryXmlDB.ExecSQL();
            // Success: an executed statement leaves no open result to report it by.
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    QryXmlDB.Tag = 0;
    platform::ProcessMessages();
    return resultado;
}

int TDataAux::NovoID(const std::string& FGenerator, int FIncrease) {
    qryID.Close();
    qryID.SetSQL("SELECT GEN_ID(" + FGenerator + "," + std::to_string(FIncrease) + ") FROM RDB$DATABASE; ");
    qryID.Open();
    return qryID.Fields(0).AsInteger();
}

int TDataAux::RecordCountAux() {
    int total = 0;
    for (qryAux.First(); !qryAux.Eof(); qryAux.Next()) ++total;
    qryAux.First();
    return total;
}

// ---- Parameter and marker stores ----

db::Variant TDataAux::Parametro(const std::string& FParametro, const db::Variant& FPadrao) {
    AdicionaLog("DataAux.Parametro:");
    AdicionaLog("-Parametro = " + FParametro + ";");
    db::Variant resultado = FPadrao;
    try {
        db::SQLQuery leitura(nullptr, "qryParametroLeitura");
        leitura.SetConnection(qryAux.GetConnection());
        leitura.SetSQL("SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(FParametro) + ";");
        leitura.Open();
        if (!leitura.IsEmpty()) {
            resultado = leitura.FieldByName("VALOR").Value();
        } else {
            resultado = FPadrao.IsNull() ? db::Variant(std::string()) : FPadrao;
            GravaParametro(FParametro, resultado);
        }
        AdicionaLog("-Parâmetro: " + FParametro + " = " + resultado.AsString() + ";");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataAux.Parametro;");
    return resultado;
}

bool TDataAux::GravaParametro(const std::string& FParametro, const db::Variant& FValor) {
    bool resultado = false;
    bool carregado = false;
    try {
        const std::string valor = FValor.AsString();
        if (cdsParametro.Active()) {
            AdicionaLog("=GravaParametro: DataSet em execução;");
        } else if (TamanhoTexto(FParametro) > kTamanhoParametro) {
            AdicionaLog("=GravaParametro: Tamanho do nome do parâmetro maior que o permitido;");
        } else if (TamanhoTexto(valor) > kTamanhoValor) {
            AdicionaLog("=GravaParametro: Tamanho do valor do parâmetro maior que o permitido;");
        } else {
            carregado = true;
            Consulta(cdsParametro, qryParametro,
                     "SELECT * FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(FParametro) + "; ");
            if (!cdsParametro.IsEmpty()) {
                cdsParametro.Edit();
            } else {
                cdsParametro.Append();
                cdsParametro.FieldByName("ID_PARAMETRO").SetAsInteger(-1);
            }
            cdsParametro.FieldByName("PARAMETRO").SetAsString(FParametro);
            cdsParametro.FieldByName("DESCRICAO").SetAsString(FParametro);
            cdsParametro.FieldByName("VALOR").SetAsString(valor);
            cdsParametro.Post();
            resultado = AplicaAtualizacoes(cdsParametro);
            cdsParametro.Close();
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        // A write that failed half-way must not keep the dataset open: every later write
        // through this module would be refused as one in progress.
        if (carregado) cdsParametro.Close();
        resultado = false;
    }
    AdicionaLog("--");
    return resultado;
}

bool TDataAux::Registro(const std::string& FRegistro, bool FGravar) {
    // A refused lookup (work query busy) counts as not found.
    const bool encontrado =
        ConsultaAux("SELECT REGISTRO FROM SISTEMA_REGISTRO WHERE REGISTRO LIKE " + QuotedStr(FRegistro) + ";") &&
        !qryAux.IsEmpty();
    if (FGravar) ExecutaAux("INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" + QuotedStr(FRegistro) + "); ");
    return encontrado;
}

void TDataAux::ClientOnReconcileError(const db::ReconcileError& E) { FReconcile = E.message; }

void TDataAux::AppEventsException(const std::exception& E) { AdicionaLog(E.what()); }

// ---- TDataModulo ----

bool TDataModulo::PreparaModulo(db::FDConnection* FConDados, db::FDConnection* FConXml,
                                db::SQLConnection* FConDadosDB, db::SQLConnection* FConXmlDB) {
    AdicionaLog(Name() + ".PreparaModulo:");
    bool resultado = false;
    try {
        DefineConexao(*this, FConDadosDB, FConXmlDB);
        DefineConexao(*this, FConDados, FConXml);
        FDataBase = std::make_unique<TDataAux>();
        if (FDataBase->PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                     QryXmlDB.GetConnection(), 1) &&
            PreparaModuloComplemento()) {
            AdicionaLog(Name() + ".PreparaModulo = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro(FormaErroPreparacao(), e));
    }
    AdicionaLog(Name() + ".PreparaModulo;");
    return resultado;
}

#include "foundation/UnitDataOne.h"

#include <cctype>

#include "db/ScriptRunner.h"
#include "foundation/UnitDataAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Text.h"

namespace {

// Blank as the statement helpers see it: nothing but spaces and control characters.
bool EmBranco(const std::string& texto) { return platform::Trim(texto).empty(); }

// A generator name goes into the statement text: only a plain identifier may.
bool IdentificadorSimples(const std::string& nome) {
    if (nome.empty() || nome.size() > 63 || !std::isalpha(static_cast<unsigned char>(nome[0]))) return false;
    for (const unsigned char c : nome)
        if (!std::isalnum(c) && c != '_' && c != '$') return false;
    return true;
}

} // namespace

TDataOne::TDataOne() : db::DataModule("DataOne") { QryOne.SetConnection(&FConONE); }

void TDataOne::FConONEBeforeConnect() {
    AdicionaLog("FConONEBeforeConnect:");
    AdicionaLog("-Configura: Parâmetro(s) padrão;");
    try {
        FConONE.Disconnect();
        FConONE.Params.Clear();
        FConONE.Params.Add("DriverID=FB");
        FConONE.Params.Add(std::string("Database=") + kBancoOne);
        FConONE.Params.Add("User_Name=SYSDBA");
        // The same built-in password as the suite's other databases.
        FConONE.Params.Add("Password=" + SenhaBancoPadrao());
        FConONE.Params.Add("CharacterSet=WIN1252");
        AdicionaLog("=FConONEBeforeConnect = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("FConONEBeforeConnect;");
}

void TDataOne::Conecta() {
    if (FConONE.Connected()) return;
    FConONEBeforeConnect();
    FConONE.Connect();
}

bool TDataOne::ConsultaOne(const std::string& FSQL, bool FExec) {
    AdicionaLog("ConsultaOne:");
    AdicionaLog("-FSQL = " + FSQL + ";");
    bool resultado = false;
    if (!EmBranco(FSQL)) {
        AdicionaLog("-Prepara: Query One;");
        QryOne.Close();
        QryOne.SetSQL(FSQL);
        if (FExec) {
            AdicionaLog("-Executa: Consulta SQL One;");
            try {
                Conecta();
                QryOne.Open();
            } catch (const std::exception& e) {
                AdicionaLog(LinhaErro("=Erro: ", e));
            }
            resultado = QryOne.Active();
        } else {
            AdicionaLog("-Não executar;");
            resultado = true;
        }
    }
    AdicionaLog("ConsultaOne;");
    return resultado;
}

bool TDataOne::ExecutaOne(const std::string& FSQL, bool FExec) {
    AdicionaLog("ExecutaOne:");
    AdicionaLog("-FSQL = " + FSQL + ";");
    bool resultado = false;
    if (!EmBranco(FSQL)) {
        AdicionaLog("-Prepara: Query;");
        QryOne.Close();
        QryOne.SetSQL(FSQL);
        resultado = true;
        if (FExec) {
            AdicionaLog("-Executa: Comando SQL;");
            int linhas = 0;
            try {
                Conecta();
                QryOne.ExecSQL();
                linhas = QryOne.RowsAffected();
            } catch (const std::exception& e) {
                AdicionaLog(LinhaErro("=Erro: ", e));
                resultado = false;
            }
            AdicionaLog("-RowsAffected = " + std::to_string(linhas) + ";");
        }
    }
    AdicionaLog("ExecutaOne;");
    return resultado;
}

bool TDataOne::ExecutaScriptOne(const std::string& FSQL, bool FExec) {
    AdicionaLog("ExecutaScriptOne:");
    AdicionaLog("-FSQL = " + FSQL + ";");
    bool resultado = false;
    if (!EmBranco(FSQL)) {
        AdicionaLog("-Prepara: Query;");
        db::ScriptRunner FFDScript(FConONE);
        FFDScript.OnError = [this](const std::string& mensagem) { OnFDScriptError(mensagem); };
        FFDScript.SetScript(FSQL);
        AdicionaLog("-FFDScript.SQLScripts = " + FFDScript.Script() + ";");
        if (!FFDScript.ValidateAll()) {
            AdicionaLog("-ValidateAll não executado;");
        } else if (!FExec) {
            resultado = true;
        } else {
            AdicionaLog("-Executa: Script SQL;");
            try {
                Conecta();
            } catch (const std::exception& e) {
                AdicionaLog(LinhaErro("=Erro: ", e));
            }
            if (!FConONE.Connected()) {
                AdicionaLog("-FFDScript.Connection.Connected = False;");
            } else {
                try {
                    FConONE.StartTransaction();
                    if (!FFDScript.ExecuteAll()) {
                        AdicionaLog("-ExecutaAll não executado;");
                        FConONE.Rollback();
                    } else {
                        if (FConONE.InTransaction()) FConONE.Commit();
                        resultado = true;
                    }
                } catch (const std::exception& e) {
                    if (FConONE.InTransaction()) FConONE.Rollback();
                    AdicionaLog(LinhaErro("=Erro: ", e));
                }
            }
        }
    }
    AdicionaLog("ExecutaScriptOne;");
    return resultado;
}

bool TDataOne::ExecutaBlockOne(const std::string& FSQL, bool FExec) {
    AdicionaLog("ExecutaBlockOne:");
    AdicionaLog("-FSQL = " + FSQL + ";");
    bool resultado = false;
    if (!EmBranco(FSQL)) {
        AdicionaLog("-Prepara: Block;");
        const std::string script = "SET TERM ^ ;  \r\nEXECUTE BLOCK AS \r\nBEGIN \r\n \r\n" + FSQL +
                                   "\r\n \r\nEND^ \r\nSET TERM ; ^";
        AdicionaLog("-FSQL = " + script + ";");
        resultado = ExecutaScriptOne(script, FExec);
    }
    AdicionaLog("ExecutaBlockOne;");
    return resultado;
}

int TDataOne::GeraID(const std::string& FGenerator, int FIncrease) {
    AdicionaLog("DataOne.GeraID:");
    AdicionaLog("-FGenerator = " + FGenerator + ";");
    AdicionaLog("-FIncrease = " + std::to_string(FIncrease) + ";");
    int resultado = -1;
    try {
        if (!IdentificadorSimples(FGenerator)) {
            AdicionaLog("=Nome do gerador inválido;");
            AdicionaLog("-Não foi possível gerar o ID;");
        } else if (!ConsultaOne("SELECT GEN_ID(" + FGenerator + "," + std::to_string(FIncrease) +
                                    ") FROM RDB$DATABASE; ",
                                true)) {
            AdicionaLog("-Não foi possível gerar o ID;");
        } else {
            resultado = QryOne.Fields(0).AsInteger();
            AdicionaLog("-Result = " + std::to_string(resultado) + ";");
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        resultado = -1;
    }
    AdicionaLog("DataOne.GeraID;");
    return resultado;
}

void TDataOne::OnFDScriptError(const std::string& FMensagem) { AdicionaLog("-OnFDScriptError = " + FMensagem + ";"); }

void TDataOne::AppEventsException(const std::exception& E) { AdicionaLog(E.what()); }

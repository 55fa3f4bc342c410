// This machine and the machine register (CONFIG_EQUIPAMENTO, CONFIG_EQUIPAMENTO_PC).
#include "foundation/UnitDataAux.h"

#include <filesystem>

#include "foundation/uAuxVCL.h"

namespace {

// The vendor's own machines are recognised by the volume serials kept in the
// installation's settings, never in the program.
constexpr const char* kSecaoCredenciais = "CREDENCIAIS";
// Each of the three settings is compared with this machine's volume serial in EquipamentoPCLocal,
// and a match with any one of them marks the machine as a web server.
constexpr const char* kSeriaisServidorWeb[] = {"SerialServidorWeb1", "SerialServidorWeb2", "SerialServidorWeb3"};
constexpr const char* kSerialTerminalSuporte = "SerialTerminalSuporte";

// Every serial is read from the CREDENCIAIS section with an empty default, so a setting that is
// absent gives an empty string and MesmoSerial then rejects it.
std::string SerialConfigurado(const char* chave) { return ParametroIni(kSecaoCredenciais, chave, "", false); }

// An unreadable serial or a missing setting is empty, and empty never identifies a machine.
bool MesmoSerial(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// The value in the EQUIPAMENTO section stands in for the volume serial. It is compared with the
// web and support serials, so a machine can be marked by hand even when its volume does not match.
std::string EquipamentoMarcado() { return ParametroIni("EQUIPAMENTO", "Equipamento", "", false); }

// The central machine holds the main database at its default place.
bool BancoPadraoLocal() {
    // The error_code overload does not throw. An unreadable or missing path yields false, and the
    // machine is then taken as not the data server.
    std::error_code erro;
    return std::filesystem::is_regular_file(CaminhoBancoPadrao("DADOS"), erro);
}

// This only turns flags into "1" or "0" for the log lines.
std::string Flag(bool valor) { return valor ? "1" : "0"; }

} // namespace

// If any step throws, the caught exception is logged and a default-constructed record is returned.
// No partly filled record ever reaches the caller.
TAux::TEquipamentoPC TDataAux::EquipamentoPCLocal() {
    TAux::TEquipamentoPC resultado;
    AdicionaLog("EquipamentoPCLocal:");
    try {
        // The record is built in a separate object and copied into resultado only after every step
        // has succeeded.
        TAux::TEquipamentoPC equipamento;
        equipamento.Nome = NomeMaquina();
        AdicionaLog("-Nome da máquina = " + equipamento.Nome + ";");
        equipamento.IPv4 = IPv4Maquina();
        AdicionaLog("-IPv4 = " + equipamento.IPv4 + ";");
        // The volume that holds the executable.
        equipamento.Volume = SerialVolume(PastaExec());
        AdicionaLog("-Volume = " + equipamento.Volume + ";");
        equipamento.Servidor = BancoPadraoLocal();
        AdicionaLog("-Servidor dados = " + Flag(equipamento.Servidor) + ";");

        // Because of the short-circuit, once one serial has matched, the remaining settings are
        // not read.
        for (const char* chave : kSeriaisServidorWeb)
            equipamento.ServidorWeb = equipamento.ServidorWeb || MesmoSerial(equipamento.Volume, SerialConfigurado(chave));
        // The fallback compares the marked equipment value with the first web serial only. For
        // example, volume "A" matches none of the three, but EQUIPAMENTO/Equipamento equals
        // SerialServidorWeb1, so the machine counts as a web server.
        if (!equipamento.ServidorWeb)
            equipamento.ServidorWeb = MesmoSerial(EquipamentoMarcado(), SerialConfigurado(kSeriaisServidorWeb[0]));
        AdicionaLog("-Servidor web = " + Flag(equipamento.ServidorWeb) + ";");

        // Both the volume and the marked value are checked against the single support serial. If
        // that setting is empty, neither can match.
        const std::string suporte = SerialConfigurado(kSerialTerminalSuporte);
        equipamento.TerminalSuporte =
            MesmoSerial(equipamento.Volume, suporte) || MesmoSerial(EquipamentoMarcado(), suporte);
        AdicionaLog("-Terminal de suporte = " + Flag(equipamento.TerminalSuporte) + ";");

        // This is 0 when the volume has no row in the register or the query fails, so a machine
        // that was never registered still gets a record here.
        equipamento.IdEquipamento = IdEquipamentoPCFromVolume(equipamento.Volume);
        resultado = equipamento;
        AdicionaLog("-EquipamentoPCLocal = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("EquipamentoPCLocal;");
    return resultado;
}

// Only the identifier, server flag, name, volume and IPv4 are read from the row. A failed query or
// a missing row returns a default record.
TAux::TEquipamentoPC TDataAux::EquipamentoPCFromId(int FIdEquipamento) {
    TAux::TEquipamentoPC equipamento;
    if (!ConsultaAux("SELECT * FROM CONFIG_EQUIPAMENTO_PC WHERE ID_CONFIGEQUIP = " + std::to_string(FIdEquipamento) +
                     "; ") ||
        qryAux.IsEmpty())
        return equipamento;
    equipamento.IdEquipamento = qryAux.FieldByName("ID_CONFIGEQUIP").AsInteger();
    // Only the stored value 1 counts as server. Any other integer is false.
    equipamento.Servidor = qryAux.FieldByName("SERVIDOR").AsInteger() == 1;
    equipamento.Nome = qryAux.FieldByName("PC_NOME").AsString();
    equipamento.Volume = qryAux.FieldByName("PC_CODIGO").AsString();
    equipamento.IPv4 = qryAux.FieldByName("PC_IPV4").AsString();
    return equipamento;
}

int TDataAux::IdEquipamentoPCFromVolume(const std::string& FVolume) {
    // The volume is compared exactly, as a quoted literal.
    if (!ConsultaAux("SELECT * FROM CONFIG_EQUIPAMENTO_PC WHERE PC_CODIGO = " + QuotedStr(FVolume) + "; ") ||
        qryAux.IsEmpty())
        return 0;
    return qryAux.FieldByName("ID_CONFIGEQUIP").AsInteger();
}

// When several rows have SERVIDOR = 1, the descending order makes the highest identifier win. If
// there is none, the result is 0.
int TDataAux::IdEquipamentoPCServidor() {
    if (!ConsultaAux("SELECT * FROM CONFIG_EQUIPAMENTO_PC WHERE SERVIDOR = 1 ORDER BY ID_CONFIGEQUIP DESC; ") ||
        qryAux.IsEmpty())
        return 0;
    return qryAux.FieldByName("ID_CONFIGEQUIP").AsInteger();
}

int TDataAux::IdEquipamentoAgendamento(int FIdEquipamento) {
    // Identifiers below 1 fall back to the central machine. For example, 0 gives
    // IdEquipamentoPCServidor(), while 7 stays 7.
    return FIdEquipamento < 1 ? IdEquipamentoPCServidor() : FIdEquipamento;
}

TAux::TEquipamentoPC TDataAux::EquipamentoPCCentral() {
    TAux::TEquipamentoPC equipamento;
    AdicionaLog("EquipamentoPCCentral:");
    try {
        // When no row is flagged as server, the identifier is 0, and that value is looked up as it
        // stands.
        const int identificador = IdEquipamentoPCServidor();
        AdicionaLog("-FEquipIdent = " + std::to_string(identificador) + ";");
        equipamento = EquipamentoPCFromId(identificador);
        AdicionaLog("-EquipamentoPCCentral = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("EquipamentoPCCentral;");
    return equipamento;
}

bool TDataAux::VerificaRegistroEquipamento(const TAux::TEquipamentoPC& FEquipamento) {
    AdicionaLog("-Verifica registro do equipamento;");
    db::SQLConnection* conexao = qryAux.GetConnection();
    // Without a connected database nothing is written, and false tells the caller the register was
    // not checked.
    if (!conexao || !conexao->Connected()) {
        AdicionaLog("-Sem conexão ao banco de dados;");
        return false;
    }
    // The two rows of the register are written together or not at all (inside a
    // caller's transaction, with it); a statement the helpers refuse or that fails
    // (logged by them) undoes the others.
    const bool transacaoPropria = !conexao->InTransaction();
    // A false from ExecutaAux becomes an exception, so the catch path undoes the statements that
    // already ran.
    const auto executa = [this](const std::string& FSQL) {
        if (!ExecutaAux(FSQL)) throw std::runtime_error("Registro do equipamento não gravado");
    };
    try {
        const std::string nome = QuotedStr(FEquipamento.Nome);
        const std::string volume = QuotedStr(FEquipamento.Volume);
        const std::string ipv4 = QuotedStr(FEquipamento.IPv4);
        const std::string servidor = FEquipamento.Servidor ? "1" : "0";
        if (transacaoPropria) conexao->StartTransaction();
        // The row is looked up by volume, so a machine that changes its name or IP keeps its
        // identifier.
        if (!ConsultaAux("SELECT ID_CONFIGEQUIP FROM CONFIG_EQUIPAMENTO_PC WHERE PC_CODIGO = " + volume + "; "))
            throw std::runtime_error("Registro do equipamento não consultado");
        if (!qryAux.IsEmpty()) {
            AdicionaLog("-Atualiza registro do equipamento;");
            const std::string identificador = std::to_string(qryAux.FieldByName("ID_CONFIGEQUIP").AsInteger());
            AdicionaLog("-Identificador do equipamento = " + identificador + ";");
            // The parent row's description follows the machine's current name.
            executa("UPDATE CONFIG_EQUIPAMENTO SET DESCRICAO = " + nome + " WHERE ID_CONFIGEQUIP = " + identificador +
                    "; ");
            executa("UPDATE CONFIG_EQUIPAMENTO_PC SET SERVIDOR = " + servidor + ", PC_NOME = " + nome +
                    ", PC_CODIGO = " + volume + ", PC_IPV4 = " + ipv4 + " WHERE ID_CONFIGEQUIP = " + identificador +
                    "; ");
        } else {
            AdicionaLog("-Cria novo registro para o equipamento;");
            // One generated identifier ties the CONFIG_EQUIPAMENTO row, which is inserted as type
            // 1 and active, to its CONFIG_EQUIPAMENTO_PC row.
            const std::string identificador = std::to_string(NovoID("GEN_ID_CONFIGEQUIP", 1));
            AdicionaLog("-Identificador do equipamento = " + identificador + ";");
            executa("INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP,TP_EQUIPAMENTO,DESCRICAO,ATIVO) VALUES (" +
                    identificador + ",1," + nome + ",1); ");
            executa("INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP,SERVIDOR,PC_NOME,PC_CODIGO,PC_IPV4) VALUES (" +
                    identificador + "," + servidor + "," + nome + "," + volume + "," + ipv4 + "); ");
        }
        if (transacaoPropria) conexao->Commit();
        AdicionaLog("Verificação de registro do equipamento realizada com sucesso;");
        return true;
    } catch (const std::exception& e) {
        // The rollback runs only for a transaction this method opened. A caller's transaction is
        // left open, and the false return is its only signal.
        if (transacaoPropria && conexao->InTransaction()) conexao->Rollback();
        AdicionaLog(LinhaErro("=Erro: ", e));
        return false;
    }
}

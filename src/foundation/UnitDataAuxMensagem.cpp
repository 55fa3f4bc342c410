// Message templates filled from a dataset's row, id lists for SQL conditions, and the
// archiver's path.
#include "foundation/UnitDataAux.h"

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Regional.h"

namespace {

// Identifiers per "IN (...)" list: Firebird refuses longer lists.
constexpr int kIdsPorLista = 1400;

std::string TextoDoCampo(const db::Field& campo, const db::FieldDef& def) {
    if (campo.IsNull()) return {};
    switch (campo.DataType()) {
        case db::FieldType::Float:
            if (CampoMonetario(def.exact, def.scale)) return "R$ " + platform::FormatFloat("0.00#,##", campo.AsFloat());
            return platform::FloatToStr(campo.AsFloat());
        case db::FieldType::DateTime:
            return platform::FormatDateTime("dd/MM/yyyy hh:mm:ss.zzz", campo.AsDateTime());
        case db::FieldType::Date:
            return platform::DateToStr(campo.AsDateTime());
        case db::FieldType::Time:
            return platform::TimeToStr(campo.AsDateTime());
        case db::FieldType::Boolean:
            return campo.AsBoolean() ? "True" : "False";
        case db::FieldType::Blob:
            return "(BLOB)";
        default:
            return campo.AsString();
    }
}

// Every occurrence, left to right; the inserted text is not searched again.
void TrocaTodos(std::string& texto, const std::string& de, const std::string& para) {
    for (size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + para.size()))
        texto.replace(pos, de.size(), para);
}

std::string Lista(db::DataSet& FQuery, const std::string& FField) {
    if (!FQuery.Active() || FQuery.IsEmpty()) return {};
    std::string resultado = "IN (";
    int posicao = 0;
    for (FQuery.First(); !FQuery.Eof(); FQuery.Next(), ++posicao) {
        if (posicao > 0) resultado += posicao % kIdsPorLista == 0 ? ") OR " + FField + " IN (" : ",";
        resultado += std::to_string(FQuery.Fields(0).AsLargeInt());
    }
    return resultado + ") ";
}

// Where the suite's Windows programs keep the archiver, and the one this machine runs.
constexpr const char* kCaminhoWinRARPadrao = "C:\\Program Files\\WinRAR\\WinRAR.exe";
constexpr const char* kArquivadorLocal = "zip";

} // namespace

std::string TDataAux::MensagemComDados(const std::string& FMensagem, db::DataSet& FDataSet) {
    std::string resultado = FMensagem;
    for (std::size_t i = 0; i < FDataSet.FieldCount(); ++i) {
        const db::Field& campo = FDataSet.Fields(i);
        TrocaTodos(resultado, "[" + campo.FieldName() + "]", TextoDoCampo(campo, FDataSet.FieldDefs()[i]));
    }
    return resultado;
}

std::string TDataAux::ListaFromQuery(db::SQLQuery& FQuery, const std::string& FField) { return Lista(FQuery, FField); }

std::string TDataAux::ListaFromQuery(db::FDQuery& FQuery, const std::string& FField) { return Lista(FQuery, FField); }

std::string TDataAux::CaminhoExecWinRAR() {
    // BackupExecRAR is shared with the suite's Windows programs, which read the same
    // database: its default is their archiver's place, and this machine never writes its
    // own archiver into it.
    const std::string armazenado = Parametro("BackupExecRAR", kCaminhoWinRARPadrao).AsString();
    std::string resultado = platform::NativePath(armazenado);
    // A stored path serves when it names a program here; otherwise the local archiver.
    if (!platform::IsExecutableFile(resultado))
        if (const std::string local = platform::ResolveProgram(kArquivadorLocal); !local.empty()) resultado = local;
    AdicionaLog("-Local WinRAR = " + resultado + ";");
    return resultado;
}

// Report generation: the selected report's design reset and adapted step by step to the
// module's properties (model, orientation, header and footer, formatting, variables,
// money fields, datasets, grouping), prepared over the report datasets and handed to the
// output action.
#include <functional>
#include <set>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "reports/UnitDataReport.h"
#include "reports/UnitDataReportDesigns.h"
#include "reports/UnitDataReportEtapa.h"
#include "reports/engine/DesignJson.h"
#include "reports/engine/Expressions.h"

// Runs the step's body between its entry and exit log lines. A std::exception thrown by the body
// is logged and makes the step return false, and the exit line is still written. Exceptions of
// other types are not caught here.
bool EtapaRelatorio(const std::string& FNome, const std::function<bool()>& FCorpo) {
    AdicionaLog(FNome + ":");
    bool executada = false;
    try {
        executada = FCorpo();
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog(FNome + ";");
    return executada;
}

namespace {

// Checks the text after platform::Trim, so a text of spaces alone counts as not filled in.
bool Preenchido(const std::string& FTexto) { return !platform::Trim(FTexto).empty(); }

// The text of the design's object of that name, where the design has one; as it stands.
void DefineTexto(report::Design& FDesign, const char* FObjeto, const std::string& FTexto) {
    // EscapeTemplate makes the user's text print as written, so brackets in a title are not read
    // as expressions. A design without the named object is left unchanged, which lets one call
    // serve designs that name their objects differently.
    if (report::ReportObject* objeto = FDesign.FindObject(FObjeto)) objeto->text = report::EscapeTemplate(FTexto);
}

// Whether any text or group condition of the design reads the dataset.
bool UsaDataset(const report::Design& FDesign, const std::string& FNome) {
    // This is a plain substring search. Any mention counts, such as the
    // [<DatasetEmitente."XNOME">] fields of the built-in page header. A band removed earlier no
    // longer counts, so hiding the header also stops the company query in PreparaDatasets.
    for (const report::Band& banda : FDesign.bands) {
        if (banda.condition.find(FNome) != std::string::npos) return true;
        for (const report::ReportObject& objeto : banda.objects)
            if (objeto.text.find(FNome) != std::string::npos) return true;
    }
    return false;
}

// The form's design of that name; a report of the catalogue whose design is not built
// here gets an empty one, which a stored model may replace.
report::Design DesignDoForm(const std::string& FNome) {
    if (std::optional<report::Design> design = DesignPadrao(FNome)) return std::move(*design);
    // This design has no bands, so PreparaModeloReport throws for it unless a stored model takes
    // its place.
    report::Design vazio;
    vazio.name = FNome;
    return vazio;
}

// Ids come out in ascending order because std::set is ordered: {9, 4} gives "4,9". An empty set
// gives "", so callers test for emptiness before building an IN clause.
std::string ListaIds(const std::set<long long>& FIds) {
    std::string lista;
    for (const long long id : FIds) lista += (lista.empty() ? "" : ",") + std::to_string(id);
    return lista;
}

} // namespace

// Keeps one Report per identifier in FReports and returns the cached one on later calls. Returns
// nullptr when NomeReport gives no name. The design given here is replaced again at the start of
// every generation.
report::Report* TDataReport::GetReport(int FIdRelatorio) {
    if (const auto existente = FReports.find(FIdRelatorio); existente != FReports.end()) return existente->second.get();
    const std::string nome = NomeReport(FIdRelatorio);
    if (nome.empty()) return nullptr;
    auto relatorio = std::make_unique<report::Report>();
    relatorio->design = DesignDoForm(nome);
    return FReports.emplace(FIdRelatorio, std::move(relatorio)).first->second.get();
}

bool TDataReport::GeraRelatorio(report::Report*& FReport, TAux::TReportAction FAction) {
    AdicionaLog("GeraRelatorio:");
    bool resultado = false;
    try {
        AdicionaLog("-Identificador = " + std::to_string(FIdentificador) + ";");
        AdicionaLog("-Define: Report utilizado;");
        // FReport is set before any step runs, so the caller holds the report even when generation
        // fails. A null report is turned into a logged failure by PreparaModeloReport.
        FReport = GetReport(FIdentificador);
        report::Report* relatorio = FReport;
        // The order matters. The model step comes first because it replaces the whole design. The
        // header step removes bands before PreparaDatasets asks UsaDataset whether the company is
        // printed. PreparaRegistrosMonetarios fills FFontes, which PreparaDatasets then binds.
        const std::pair<const char*, std::function<bool()>> etapas[] = {
            {"PreparaModeloReport", [&] { return PreparaModeloReport(relatorio); }},
            {"PreparaOrientacaoPagina", [&] { return PreparaOrientacaoPagina(*relatorio); }},
            {"PreparaCabecalhoRodape", [&] { return PreparaCabecalhoRodape(*relatorio); }},
            {"PreparaFormatacaoReport", [&] { return PreparaFormatacaoReport(*relatorio); }},
            {"PreparaVariaveisRelatorio", [&] { return PreparaVariaveisRelatorio(*relatorio); }},
            {"PreparaRegistrosMonetarios", [&] { return PreparaRegistrosMonetarios(); }},
            {"PreparaDatasets", [&] { return PreparaDatasets(*relatorio); }},
            {"PreparaGridDados", [&] { return PreparaGridDados(*relatorio); }},
            {"PreparaAgrupamentoOrdem", [&] { return PreparaAgrupamentoOrdem(*relatorio, "GroupHeader", "Dataset01"); }},
        };
        bool preparado = true;
        // The first step that returns false is named in the log and ends the chain. The later
        // steps do not run, and the report is neither prepared nor handed to the output action.
        for (const auto& [nome, etapa] : etapas) {
            if (etapa()) continue;
            AdicionaLog(std::string("-\"") + nome + "\" não executado;");
            preparado = false;
            break;
        }
        if (preparado) {
            AdicionaLog("-Executa: Geração do relatório;");
            try {
                // Only a report::ReportError is handled here. Any other std::exception goes to the
                // outer catch, which also leaves the result false.
                relatorio->Prepare();
            } catch (const report::ReportError& e) {
                AdicionaLog(LinhaErro("=Erro: ", e));
                preparado = false;
                AdicionaLog("=Não foi possível preparar o relatório;");
            }
        }
        if (preparado) {
            // Warnings are logged only for a prepared report. The result turns true only when
            // AcaoRelatorio succeeds.
            for (const std::string& aviso : relatorio->Warnings()) AdicionaLog("-Aviso: " + aviso + ";");
            if (AcaoRelatorio(FReport, FAction)) {
                AdicionaLog("=\"GeraRelatorio\" executado com sucesso;");
                resultado = true;
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    // This closing marker is written in every outcome, separating one generation from the next in
    // the log.
    AdicionaLog("--");
    return resultado;
}

bool TDataReport::PreparaModeloReport(report::Report* FReport) {
    return EtapaRelatorio("PreparaModeloReport", [&] {
        const auto semDesign = [&] {
            return report::ReportError("Nenhum design para o relatório " + IdentificadorTexto(FIdentificador));
        };
        // Throwing instead of returning false puts the message with the identifier into the log
        // through EtapaRelatorio.
        if (!FReport) throw semDesign();
        report::Design& design = FReport->design;
        const std::string nome = design.name;
        AdicionaLog("-Report = " + nome + ";");
        AdicionaLog("-Modelo = " + std::to_string(Modelo) + ";");
        AdicionaLog("-Prepara: Modelo padrão;");
        design = DesignDoForm(nome);  // whatever an earlier generation changed or bound is gone
        FReport->ClearDataSets();

        AdicionaLog("-Prepara: Modelo personalizado; ");
        const std::string consulta = "SELECT * FROM RELATORIO_MODELO WHERE ID_RELMODELO = " + std::to_string(Modelo) + "; ";
        AdicionaLog(consulta);
        TDataAux& base = Base();
        // A failed query for the stored model makes the step return false, which stops generation.
        if (!base.ConsultaAux(consulta)) return false;
        // When no RELATORIO_MODELO row matches Modelo, modelo stays null and the form's design is
        // kept.
        const db::Field* modelo = base.qryAux.IsEmpty() ? nullptr : &base.qryAux.FieldByName("REPORT");
        const int interno = modelo ? base.qryAux.FieldByName("INTERNO").AsInteger() : 0;
        // A user model needs INTERNO below 1 and a non-null REPORT value. The loaded design takes
        // back the report's name because the next generation reads design.name to rebuild the
        // form's design.
        if (modelo && interno < 1 && !modelo->IsNull()) {
            AdicionaLog("-Modelo usuario;");
            // A model the engine cannot read (another engine's file among them) must not
            // stop the report: the form's design stays, and the log says why.
            try {
                design = report::LoadDesign(modelo->AsString());
                design.name = nome;
            } catch (const report::ReportError& e) {
                AdicionaLog("=Modelo " + std::to_string(Modelo) + " não carregado (" + e.what() +
                            "), utilizado o modelo padrão;");
            }
        } else if (modelo && interno >= 1) {
            AdicionaLog("-Modelo interno;");
            // The name is "Report", the IdentificadorTexto of ID_RELATORIO, "_" and INTERNO in two
            // digits, so INTERNO 2 ends the name in "_02". When DesignPadrao knows no such name,
            // the current design stays.
            const std::string alternativo = "Report" +
                                            IdentificadorTexto(base.qryAux.FieldByName("ID_RELATORIO").AsInteger()) +
                                            "_" + platform::FormatFloat("00", interno);
            if (std::optional<report::Design> alternativa = DesignPadrao(alternativo)) {
                design = std::move(*alternativa);
                design.name = nome;
            }
        }
        // A design with no bands has nothing to print. This throw turns an unreplaced empty form
        // design into the step's failure.
        if (design.bands.empty()) throw semDesign();
        if (modelo && (interno >= 1 || !modelo->IsNull())) AdicionaLog("-PreparaModeloReport = OK;");
        return true;
    });
}

bool TDataReport::PreparaOrientacaoPagina(report::Report& FReport) {
    return EtapaRelatorio("PreparaOrientacaoPagina", [&] {
        AdicionaLog("-Report = " + FReport.design.name + ";");
        AdicionaLog("-Orientação = " + std::to_string(Orientacao) + ";");
        // Only 0 (portrait) and 1 (landscape) reorient the design; any other value keeps the
        // design's own orientation.
        if (Orientacao == 0) report::Reorient(FReport.design, report::Orientation::Portrait);
        if (Orientacao == 1) report::Reorient(FReport.design, report::Orientation::Landscape);
        return true;
    });
}

bool TDataReport::PreparaCabecalhoRodape(report::Report& FReport) {
    // The log uses the name "PreparaCabecalho", while GeraRelatorio reports a failure of this step
    // as "PreparaCabecalhoRodape".
    return EtapaRelatorio("PreparaCabecalho", [&] {
        report::Design& design = FReport.design;
        AdicionaLog("-Report = " + design.name + ";");
        AdicionaLog("-Titulo = " + Titulo + ";");
        AdicionaLog("-Pesquisa = " + Pesquisa + ";");
        // A blank Titulo keeps the design's own title, such as "Relatório" in the built-in
        // designs. Both object names are tried, so the call covers designs that use either one.
        if (Preenchido(Titulo))
            for (const char* objeto : {"memoTabela", "TextRelatorioTITULO"}) DefineTexto(design, objeto, Titulo);
        if (Preenchido(Pesquisa))
            for (const char* objeto : {"memoPesquisa", "TextRelatorioPESQUISA"}) DefineTexto(design, objeto, Pesquisa);
        // Hiding the header removes the band outright, and banda is not used after that. A shown
        // header prints on the first page alone when ExibirCabPriPag is set.
        for (const char* cabecalho : {"pgHeader", "PageHeader"}) {
            report::Band* banda = design.FindBand(cabecalho);
            if (!banda) continue;
            if (!ExibirCabecalho) design.RemoveBand(cabecalho);
            else banda->firstPageOnly = ExibirCabPriPag;
        }
        if (!ExibirRodape)
            for (const char* rodape : {"pgFooter", "PageFooter"}) design.RemoveBand(rodape);
        AdicionaLog("PreparaCabecalho = OK;");
        return true;
    });
}

bool TDataReport::PreparaFormatacaoReport(report::Report& FReport) {
    return EtapaRelatorio("PreparaFormatacaoReport", [&] {
        report::Design& design = FReport.design;
        AdicionaLog("-Report = " + design.name + ";");
        // Applies only to reports 30 and 32, and only for FinTipoMovimento 1 or 2. With 2, the
        // signature line takes PARTICIPANTE from cdsPrintRecibo's current row. It is left empty
        // when that dataset is inactive or has no such field.
        if (FIdentificador == 30 || FIdentificador == 32) {
            if (FinTipoMovimento == 1) DefineTexto(design, "MemoRecebemos", "Recebemos de");
            if (FinTipoMovimento == 2) {
                DefineTexto(design, "MemoRecebemos", "Pagamos à");
                const db::Field* participante =
                    cdsPrintRecibo.Active() ? cdsPrintRecibo.FindField("PARTICIPANTE") : nullptr;
                DefineTexto(design, "MemoAssinatura", participante ? participante->AsString() : "");
            }
        }
        // Only Text objects lose wrapping; SystemText objects keep their style.
        if (NoWordWrap)
            for (report::Band& banda : design.bands)
                for (report::ReportObject& objeto : banda.objects)
                    if (objeto.kind == report::ObjectKind::Text) objeto.style.wordWrap = false;
        AdicionaLog("PreparaFormatacaoReport = OK;");
        return true;
    });
}

bool TDataReport::PreparaVariaveisRelatorio(report::Report& FReport) {
    return EtapaRelatorio("PreparaVariaveisRelatorio", [&] {
        report::Design& design = FReport.design;
        AdicionaLog("-Report = " + design.name + ";");
        // For reports 7 and 10, every variable of the design is dropped. FSALDO and FSALDOINICIAL
        // both start at the previous balance, and FCUMULATIVO holds the string "True". Other
        // reports keep the design's variables.
        if (FIdentificador == 7 || FIdentificador == 10) {
            design.variables.clear();
            const double saldo = RetornaSaldoAnterior();
            design.variables["FSALDO"] = saldo;
            design.variables["FSALDOINICIAL"] = saldo;
            design.variables["FCUMULATIVO"] = "True";
        }
        AdicionaLog("PreparaVariaveisRelatorio = OK;");
        return true;
    });
}

// The balance carried into the report's first movement: the movements of the same list
// (cash for report 7, all accounts for report 10) before it, in the accounts and of the
// issuers the report shows; 0 without movements.
double TDataReport::RetornaSaldoAnterior() {
    AdicionaLog("RetornaSaldoAnterior:");
    double saldo = 0;
    try {
        db::ClientDataSet& movimentos = cdsRelatorio01;
        // Without an active dataset or a DATAHORA field, the loop does not run, inicio stays empty
        // and the balance is 0.
        const db::Field* dataHora = movimentos.Active() ? movimentos.FindField("DATAHORA") : nullptr;
        std::optional<platform::TDateTime> inicio;
        std::set<long long> contas, emitentes;
        // One pass finds the earliest non-null DATAHORA and collects the distinct account and
        // issuer ids of the rows.
        for (movimentos.First(); dataHora && !movimentos.Eof(); movimentos.Next()) {
            if (!dataHora->IsNull() && (!inicio || dataHora->AsDateTime() < *inicio)) inicio = dataHora->AsDateTime();
            for (auto [campo, ids] : {std::pair{"ID_CTAMVTO", &contas}, std::pair{"ID_EMITENTE", &emitentes}})
                if (const db::Field* id = movimentos.FindField(campo); id && !id->IsNull()) ids->insert(id->AsLargeInt());
        }
        if (inicio) {
            // The sum uses a strict "<", so the movement at the earliest time, which the report
            // itself lists, is not counted twice. COALESCE gives 0 when no earlier movement
            // exists.
            std::string consulta = std::string("SELECT COALESCE(SUM(VALOR),0) FROM ") +
                                   (FIdentificador == 7 ? "VIEW_GRID_FINANCEIRO_CAIXA" : "VIEW_GRID_FINANCEIRO_MOVTO") +
                                   " WHERE DATAHORA < '" + platform::FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", *inicio) +
                                   "'";
            // Each filter is added only when ids were found: accounts {4, 9} add " AND ID_CTAMVTO
            // IN (4,9)". Without ids the sum is not limited by that column.
            if (!contas.empty()) consulta += " AND ID_CTAMVTO IN (" + ListaIds(contas) + ")";
            if (!emitentes.empty()) consulta += " AND ID_EMITENTE IN (" + ListaIds(emitentes) + ")";
            TDataAux& base = Base();
            // A failed query or an empty result leaves the balance at 0.
            if (base.ConsultaAux(consulta + "; ") && !base.qryAux.IsEmpty()) saldo = base.qryAux.Fields(0).AsFloat();
        }
        AdicionaLog("-Saldo anterior = " + platform::FormatFloat("0.00", saldo) + ";");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
        // Any std::exception makes the balance 0, so the variables step still succeeds.
        saldo = 0;
    }
    AdicionaLog("RetornaSaldoAnterior;");
    return saldo;
}

bool TDataReport::PreparaRegistrosMonetarios() {
    return EtapaRelatorio("PreparaRegistrosMonetarios", [&] {
        AdicionaLog("-Identificador = " + std::to_string(FIdentificador) + ";");
        // Slot numero - 1 holds the source for CdsRelatorio(numero), rebuilt on every generation.
        // An inactive dataset leaves its slot null.
        for (int numero = 1; numero <= 8; ++numero) {
            db::ClientDataSet& dados = CdsRelatorio(numero);
            FFontes[numero - 1] = dados.Active() ? std::make_unique<report::DataSetSource>(dados) : nullptr;
        }
        // The money columns and the floating ones print as amounts; exact numerics of
        // other places (quantities, rates) stay numbers, and a cell with a format of its
        // own keeps it.
        for (const auto& fonte : FFontes)
            if (fonte)
                for (std::size_t campo = 0; campo < fonte->Fields().size(); ++campo) {
                    const report::FieldInfo& info = fonte->Fields()[campo];
                    // Every Float field prints as money. A Decimal field prints as money only when
                    // CampoMonetario accepts its scale.
                    if (CampoMonetario(info.kind == report::FieldKind::Decimal, info.scale) ||
                        info.kind == report::FieldKind::Float)
                        fonte->SetMoney(campo, true);
                }
        AdicionaLog("PreparaRegistrosMonetarios = OK;");
        return true;
    });
}

bool TDataReport::PreparaDatasets(report::Report& FReport) {
    return EtapaRelatorio("PreparaDatasets", [&] {
        FReport.ClearDataSets();
        // Only the first three sources are bound, as Dataset01 to Dataset03 ("00" turns 1 into
        // "01"). Sources 4 to 8 are built but not bound in this step.
        for (int numero = 1; numero <= 3; ++numero)
            if (FFontes[numero - 1]) FReport.SetDataSet("Dataset" + platform::FormatFloat("00", numero), *FFontes[numero - 1]);
        // The own company is read only for designs that print it.
        FFonteEmpresa.reset();
        if (UsaDataset(FReport.design, "DatasetEmitente")) {
            // A failed company query returns false and stops generation before output.
            if (!Consulta(CdsEmpresa, QryEmpresa, QryEmpresa.SQL())) return false;
            FFonteEmpresa = std::make_unique<report::DataSetSource>(CdsEmpresa);
            FReport.SetDataSet("DatasetEmitente", *FFonteEmpresa);
        }
        // DataRecibo is bound only while cdsPrintRecibo is active.
        FFonteRecibo = cdsPrintRecibo.Active() ? std::make_unique<report::DataSetSource>(cdsPrintRecibo) : nullptr;
        if (FFonteRecibo) FReport.SetDataSet("DataRecibo", *FFonteRecibo);
        AdicionaLog("PreparaDatasets = OK;");
        return true;
    });
}

bool TDataReport::PreparaAgrupamentoOrdem(report::Report& FReport, const std::string& FGroupName,
                                          const std::string& FDataSetName) {
    return EtapaRelatorio("PreparaAgrupamentoOrdem", [&] {
        report::Design& design = FReport.design;
        AdicionaLog("-Report = " + design.name + ";");
        AdicionaLog("-GroupName = " + FGroupName + ";");
        AdicionaLog("-DataSetName = " + FDataSetName + ";");
        // Reports 21 and 47 keep their design's grouping; Report021 groups by nature of operation
        // itself.
        if (FIdentificador == 21 || FIdentificador == 47) return true;
        const std::string grupo = FIdentificador == 55 ? "GroupOperacao" : FGroupName;
        const bool agrupar = Grupo01Agrupar && Preenchido(Grupo01Campo);
        // For example, Grupo01DatasetName "Dataset01" and Grupo01Campo "ID_NATUREZA" give
        // Dataset01."ID_NATUREZA".
        const std::string campo = Grupo01DatasetName + ".\"" + Grupo01Campo + "\"";
        if (report::Band* banda = design.FindBand(grupo)) {
            // A band with no condition ends the step early and also skips the group text below.
            // Condition "1" is a constant, so all rows fall into a single group. A design without
            // the band still gets its group text updated.
            if (banda->condition.empty()) return true;
            banda->condition = agrupar ? campo : "1";
        }
        for (const char* texto : {"MemoGroup", "TextGroupHeader"})
            if (report::ReportObject* objeto = design.FindObject(texto)) objeto->text = agrupar ? "[<" + campo + ">]" : "";
        AdicionaLog("PreparaAgrupamentoOrdem = OK;");
        return true;
    });
}

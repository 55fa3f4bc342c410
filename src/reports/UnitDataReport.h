#pragma once
// The report module: turns a report identifier into a report. A caller uses it for one
// job: create it, PreparaModulo with the four connections, select a report by
// SetIdentificador (its settings, title, default grouping and column template), adjust
// the properties, run the report's query with ExecutaConsulta, generate the report, read
// Arquivo and free the module.
//
// The report identifier is also the key of the report's settings: written with three
// digits (7 is "007") in parameter keys, design names and titles.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "foundation/uAux.h"
#include "platform/DateTime.h"
#include "reports/UnitDataGrid.h"
#include "reports/engine/Report.h"

// Which pages a print run takes.
enum TPrintPages { ppAll, ppOdd, ppEven };
// How a print run fits the report's pages on the printer's paper.
enum TPrintMode { pmDefault, pmSplit, pmJoin, pmScale };

class TDataReport : public TDataModulo {
public:
    TDataReport();
    ~TDataReport() override;

    // ---- Datasets ----
    // Eight chains query -> client dataset -> data source on DADOS; the designs read
    // them as "Dataset01" to "Dataset08".
    db::SQLQuery QryRelatorio01{this, "QryRelatorio01"}, QryRelatorio02{this, "QryRelatorio02"},
        QryRelatorio03{this, "QryRelatorio03"}, QryRelatorio04{this, "QryRelatorio04"},
        QryRelatorio05{this, "QryRelatorio05"}, QryRelatorio06{this, "QryRelatorio06"},
        QryRelatorio07{this, "QryRelatorio07"}, QryRelatorio08{this, "QryRelatorio08"};
    db::ClientDataSet cdsRelatorio01{this, "cdsRelatorio01"}, cdsRelatorio02{this, "cdsRelatorio02"},
        cdsRelatorio03{this, "cdsRelatorio03"}, cdsRelatorio04{this, "cdsRelatorio04"},
        cdsRelatorio05{this, "cdsRelatorio05"}, cdsRelatorio06{this, "cdsRelatorio06"},
        cdsRelatorio07{this, "cdsRelatorio07"}, cdsRelatorio08{this, "cdsRelatorio08"};
    TDataSource dscRelatorio01{this, "dscRelatorio01"}, dscRelatorio02{this, "dscRelatorio02"},
        dscRelatorio03{this, "dscRelatorio03"}, dscRelatorio04{this, "dscRelatorio04"},
        dscRelatorio05{this, "dscRelatorio05"}, dscRelatorio06{this, "dscRelatorio06"},
        dscRelatorio07{this, "dscRelatorio07"}, dscRelatorio08{this, "dscRelatorio08"};
    // The customer's own company ("DatasetEmitente"); opened by whoever prints it.
    db::SQLQuery QryEmpresa{this, "QryEmpresa"};
    db::ClientDataSet CdsEmpresa{this, "CdsEmpresa"};
    // The receipt of report 30 ("DataRecibo").
    db::SQLQuery QryPrintRecibo{this, "QryPrintRecibo"};
    db::ClientDataSet cdsPrintRecibo{this, "cdsPrintRecibo"};
    TDataSource dscPrintRecibo{this, "dscPrintRecibo"};
    // The printed operation; its ID_OPERACAO names the recipient of an e-mailed report
    // 33 or 34.
    db::ClientDataSet cdsViewOperPrint{this, "cdsViewOperPrint"};

    // ---- Selection ----
    // The selected report; -1 until one is selected.
    int Identificador() const { return FIdentificador; }
    // Selects a report: its settings from the parameter store (missing keys are stored
    // with their defaults), its title, default group field and column template, and every
    // other property back to its start value. The same identifier again, or a negative
    // one, changes nothing else. A stored flag, copy count or print setting that is no
    // whole number raises db::ConversionError; what was set before it stays set.
    void SetIdentificador(int FValor);

    // ---- Properties (set by selecting a report, then by the caller) ----
    int Modelo = 0;  // RELATORIO_MODELO.ID_RELMODELO to apply; 0 none
    std::string Titulo;
    std::string Pesquisa;  // description of the selection; some queries append to it
    int Orientacao = 0;    // 0 portrait, 1 landscape, other: as designed
    bool ExibirCabecalho = false;
    bool ExibirCabPriPag = false;  // page header on the first page only
    bool ExibirRodape = false;
    bool Grupo01Agrupar = false;
    std::string Grupo01Campo;
    std::string Grupo01DatasetName;
    TDBGrid* ClientDBGrid = nullptr;  // column template of grid-driven layouts
    // Appended to the report's statement as it stands (conditions, grouping, ordering).
    // Callers build it from program-made dates and integers only, never from text typed
    // or received from outside.
    std::string Dataset01SQL;
    bool NoWordWrap = false;  // kept when another report is selected
    std::string Arquivo;      // output file; derived by the file actions when blank
    bool GerarPDF = false;
    bool GerarXLS = false;
    int PrintCopies = 0;
    std::string PrintPrinter;
    TPrintPages PrintPages = ppAll;
    TPrintMode PrintMode = pmDefault;
    std::string EmailEndereco;
    std::string EmailEndCopia;
    std::string EmailAssunto;
    std::string EmailTexto;
    bool EmailEnviar = false;
    bool XlsExpDataOnly = false;
    bool XlsExpEmptyLines = false;
    bool XlsExpExportStyles = false;
    bool XlsExpFixedWidth = false;
    bool DFeZerarNaoAutorizados = false;  // report 3: documents not authorised show 0
    bool ExibirDetalhe = false;           // report 8: item detail instead of the summary
    int FinTipoMovimento = 0;             // receipts: 1 income, 2 expense

    // Inputs of reports 18 and 19 that no selection sets: the commission percentage
    // (text, "12,5"), the period and the ordering (0 by description, 1 by values).
    std::string F018Comissao;
    platform::TDateTime F019Data01;
    platform::TDateTime F019Data02;
    int F019CtrCstoAgrupar = 0;

    // ---- Catalogue ----
    // The identifier in three digits ("007").
    static std::string IdentificadorTexto(int FIdentificador);
    // "NNN - title", or NNN alone for an identifier outside the catalogue.
    std::string TituloFromIdentificador(int FIdentificador);
    // The stored default group field of the reports that have one; blank for the rest.
    std::string Grupo01CampoFromIdentificador(int FIdentificador);
    // The report's column template bound to dscRelatorio01, or nullptr.
    TDBGrid* ClientDBGridFromIdentificador(int FIdentificador);
    // Whether the module holds a design for the identifier, and its name ("Report007").
    static bool PossuiReport(int FIdRelatorio);
    static std::string NomeReport(int FIdRelatorio);
    static TPrintPages IntToPrintPages(int FInt);
    static TPrintMode IntToPrintMode(int FInt);

    // ---- Queries ----
    // Fills the report's datasets: its statement with Dataset01SQL appended. False as
    // soon as a statement fails (logged); true for a report without a query. An error
    // of report 30's receipt steps raises.
    bool ExecutaConsulta(int FIdRelatorio);

    // ---- Generation and output ----
    // The module's report of the identifier ("Report" + NNN) holding its design; nullptr
    // for an identifier without a design.
    report::Report* GetReport(int FIdRelatorio);
    // Adapts the selected report's design step by step to the properties, prepares it
    // over the datasets and carries out the action; FReport is set to the report used.
    // True only when every step, the preparation and the action succeeded.
    bool GeraRelatorio(report::Report*& FReport, TAux::TReportAction FAction);
    // Carries out the action on a prepared report: racGerarPDF and racGerarXLS write
    // the file, racEnviarEmail mails the files asked for, racImprimir prints the PDF
    // through CUPS, racExibir opens it on the desktop; racNenhum does nothing, and
    // racEnviarWhatsapp is refused (reports are not sent that way).
    bool AcaoRelatorio(report::Report*& FReport, TAux::TReportAction FAction);
    // Writes the prepared report to Arquivo (derived under Temp when blank, extension
    // ".pdf") and leaves the final path in Arquivo.
    bool GeraArquivoPDF(report::Report& FReport);
    // The same as a spreadsheet (extension ".xls"); whatever was at the path is removed
    // first, so the result tells whether this export wrote it. An export error raises.
    bool GeraArquivoXLS(report::Report& FReport);
    // Writes the files GerarPDF and GerarXLS ask for (one base name) and, when
    // EmailEnviar is set, mails them through the e-mail module to EmailEndereco (blank:
    // for reports 33 and 34 the printed operation's participant, else the own company).
    bool EnviaArquivoEMAIL(report::Report& FReport);

    // ---- Grid-driven layout (reports 0, 11, 12 and 13) ----
    // Fits the widths of ClientDBGrid's columns to the band width (report units): an
    // auto-sizing copy of the grid takes that width, FitColumns trims what still exceeds
    // it, and every column's width goes back to ClientDBGrid by position.
    void FixColumnsWidth(int FBandWidth);
    // The sum of the widths of the grid's visible columns.
    static int TotalWidthColumns(const TDBGrid& FGrid);
    // Trims the visible columns one pixel at a time, from left to right, the widest first,
    // until their total fits FTamanho; a grid that fits, or one with FTamanho columns or
    // more, is left as it is.
    static void FitColumns(TDBGrid& FGrid, int FTamanho);
    // The field-type code the grid layout decides a column's cell by: 2 (16-bit integer) a
    // check box, 6 (floating point) and 37 (exact numeric) a summed total, the other
    // codes below 52 a text cell.
    static int CodigoTipoCampo(const db::FieldDef& FCampo);

protected:
    // The report datasets by number, 1 to 8.
    db::SQLQuery& QryRelatorio(int FNumero);
    db::ClientDataSet& CdsRelatorio(int FNumero);
    TDataSource& DscRelatorio(int FNumero);

    // Created with the first template asked for; holds the grids ClientDBGrid points to.
    std::unique_ptr<TDataGrid> FDataGrid;

private:
    TDataAux& Base();
    bool ConsultaRelatorio(int FNumero, const std::string& FSQL);
    // Into the first dataset; on success FOrdem (the order the rows come in) is appended
    // to Pesquisa.
    bool ConsultaOrdenada(const std::string& FSQL, const std::string& FOrdem);

    bool ExecutaConsultaVisao(int FIdRelatorio);
    void ZeraNaoAutorizados();
    bool ExecutaConsulta006();
    bool ExecutaConsulta008();
    bool ExecutaConsulta014();
    bool ExecutaConsulta018();
    bool ExecutaConsulta019();
    bool ExecutaConsulta020();
    bool ExecutaConsulta022();
    bool ExecutaConsulta023();
    bool ExecutaConsulta030();
    std::string LocalPadraoRecibo();
    bool ExecutaConsulta051();
    bool ExecutaConsulta055();
    bool ExecutaConsulta081();

    // Generation steps (UnitDataReportGeracao.cpp): each logs, catches and gives false.
    bool PreparaModeloReport(report::Report* FReport);
    bool PreparaOrientacaoPagina(report::Report& FReport);
    bool PreparaCabecalhoRodape(report::Report& FReport);
    bool PreparaFormatacaoReport(report::Report& FReport);
    bool PreparaVariaveisRelatorio(report::Report& FReport);
    bool PreparaRegistrosMonetarios();
    bool PreparaDatasets(report::Report& FReport);
    bool PreparaGridDados(report::Report& FReport);
    // The visible columns of a grid as the report prints them: side by side across the
    // band, in mm, with the font size of the band's cells (UnitDataReportGrade.cpp).
    struct TColunaGrade {
        const TColumn* Coluna;
        double Esquerda, Largura;
    };
    struct TLeiauteGrade {
        std::vector<TColunaGrade> Colunas;
        double ReducaoFonte = 0;  // points off every column's own font size
    };
    TLeiauteGrade LeiauteGrade(const TDBGrid& FGrid, const db::DataSet& FDataSet, double FLarguraBanda);
    // Title cells in FHeader (the band grows to hold the tallest); data cells in
    // FMasterData and one set of total cells in each footer, for every visible column of
    // the grid, in the grid's order.
    bool PreparaColumns(report::Design& FDesign, const TLeiauteGrade& FLeiaute, report::Band& FHeader);
    bool PreparaFields(report::Design& FDesign, const TLeiauteGrade& FLeiaute, const db::DataSet& FDataSet,
                       report::Band& FMasterData, const std::vector<report::Band*>& FFooters);
    bool PreparaAgrupamentoOrdem(report::Report& FReport, const std::string& FGroupName,
                                 const std::string& FDataSetName);
    double RetornaSaldoAnterior();

    // Output actions (UnitDataReportAcao.cpp).
    // Arquivo settled for a file with the extension FExtensao (".pdf"): derived under
    // Temp when blank, the extension put in place; the folder it goes into.
    std::filesystem::path DefineArquivo(const std::string& FExtensao);
    bool CriaPasta(const std::filesystem::path& FPasta);
    bool ImprimeRelatorio(report::Report& FReport);
    bool ExibeRelatorio(report::Report& FReport);
    std::string EnderecoDestinatario();

    int FIdentificador = -1;
    // The designs' reports by identifier, made on first use.
    std::map<int, std::unique_ptr<report::Report>> FReports;
    // The open report datasets as the engine reads them (money fields marked), made anew
    // for each generation; they read the client datasets above.
    std::array<std::unique_ptr<report::DataSetSource>, 8> FFontes;
    std::unique_ptr<report::DataSetSource> FFonteEmpresa, FFonteRecibo;
};

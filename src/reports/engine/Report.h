#pragma once
// The band engine: runs a design over its datasets and lays the bands out on pages, then
// writes the pages as a PDF.
//
//   Report report;
//   report.design = MyDesign();           // edit freely before preparing
//   report.SetDataSet("Dataset01", rows);  // a DataSource that outlives Prepare
//   report.Prepare();                      // raises ReportError with the cause
//   report.ExportPdf(path, metadata);
//
// Preparing takes two passes: the first lays the bands out to count the pages, the
// second fills the texts, so that "Página [Page#] de [TotalPages#]" is right on every
// page.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/engine/Canvas.h"
#include "reports/engine/DataSource.h"
#include "reports/engine/Design.h"

namespace report {

// One object placed on a page, its texts filled in.
struct PreparedItem {
    const ReportObject* object = nullptr;  // kind and style (owned by the prepared result)
    Rect rect;                             // mm on the page
    std::string text;                      // a text's content
    std::shared_ptr<const Image> image;
    std::shared_ptr<const BarcodeSymbol> barcode;
    bool checked = false;                  // a check box's value
    // A number, date or total wider than its cell still prints whole: over the free
    // width beside the cell (`textRect`; width 0: the cell) and in a smaller font
    // (`fontSize`; 0: the object's). Frames and the spreadsheet keep to the cell.
    Rect textRect;
    double fontSize = 0;
};

struct PreparedPage {
    PageSize size;
    std::vector<PreparedItem> items;
};

class Report {
public:
    Design design;

    // Binds a dataset name of the design ("Dataset01") to rows; the source is not owned.
    void SetDataSet(const std::string& name, DataSource& source);
    void ClearDataSets() { dataSets_.clear(); }

    // Lays the design out over its datasets, dropping any earlier result. Raises
    // ReportError for a design fault, a dataset or field it names that does not exist,
    // or a barcode that cannot be made; the earlier result is gone in any case.
    void Prepare();
    bool Prepared() const { return prepared_ != nullptr; }
    void ClearPrepared();
    const std::vector<PreparedPage>& Pages() const;
    int PageCount() const { return static_cast<int>(Pages().size()); }
    // What was left out without failing the report (a picture that cannot be read).
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // Draws the prepared pages into a PDF at `path`, written under a temporary name and
    // renamed when complete. Raises ReportError when nothing is prepared or the file
    // cannot be written.
    void ExportPdf(const std::string& path, const PdfMetadata& metadata) const;
    // Writes the prepared pages as a spreadsheet of one sheet (XlsExport.cpp), each text
    // where it stands on its page: a row for each line of objects, a column for each left
    // edge, merged across the columns a text covers. Amounts and numbers with decimals
    // become numbers, dates and times become dates, check boxes flags; pictures, lines
    // and barcodes are left out. Raises ReportError when nothing is prepared, the pages
    // need more rows or columns than a sheet has, or the file cannot be written.
    void ExportXls(const std::string& path, const std::string& sheetName) const;

private:
    struct Result {
        std::shared_ptr<const Design> design;  // the objects the items point to
        std::vector<PreparedPage> pages;
    };
    std::map<std::string, DataSource*> dataSets_;  // upper-case names
    std::unique_ptr<Result> prepared_;
    std::vector<std::string> warnings_;
};

// Draws prepared pages on a document (used by ExportPdf; printouts that mix their own
// drawing with a prepared report call it themselves).
void DrawPage(Canvas& canvas, const PreparedPage& page);

} // namespace report

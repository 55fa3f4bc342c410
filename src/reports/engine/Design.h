#pragma once
// A report design: page set-up and bands of objects, each found by name. The report
// module writes its designs as code; user models are stored as JSON (DesignJson.h).
//
// Bands print in this way: the page header at the top of each page (or of the first
// page only), the column header before the first row and again at the top of every
// page the rows continue on, group headers whenever their condition changes, the master
// data band once per row of its dataset, group footers when a group ends, the data
// footer and the summary after the last row, the page footer at the bottom of every
// page. A band never splits across pages.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "db/Variant.h"
#include "reports/engine/Barcode.h"
#include "reports/engine/Formats.h"
#include "reports/engine/Geometry.h"

namespace report {

enum class ObjectKind {
    Text,        // a text with expressions
    SystemText,  // the same, for page numbers and totals (word-wrap changes leave it alone)
    Line,        // from (left, top) to (left + width, top + height)
    Shape,       // a rectangle: frame and fill
    Picture,     // BMP or PNG, held in the design or read from a field (`text`)
    Barcode,     // `text` gives the data
    CheckBox,    // `text` gives the value: a check mark for true (non-zero), a cross for false
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    std::string name;
    Rect bounds;  // mm, from the band's top left corner
    std::string text;
    TextStyle style;
    DisplayFormat format;
    Frame frame;         // also the pen of a line
    bool filled = false;
    Color fill = kWhite;
    std::string image;   // a picture's file bytes
    bool keepAspect = true;
    BarcodeKind barcode = BarcodeKind::Code128;
};

enum class BandKind { PageHeader, ColumnHeader, GroupHeader, MasterData, GroupFooter, DataFooter, Summary, PageFooter };

struct Band {
    std::string name;
    BandKind kind = BandKind::MasterData;
    double height = 5;            // mm
    bool firstPageOnly = false;   // page header: on the first page only
    // Group header: printed again at the top of every page its group continues on, and
    // once in a report without rows, so that the column titles it holds stand on every page.
    bool reprintOnNewPage = false;
    std::string condition;        // group header: a field, or a constant for one group
    std::string dataSet;          // master data: the dataset it runs over
    std::string group;            // group footer: the name of its group header
    std::deque<ReportObject> objects;  // a deque: references stay good while objects are added

    // Appends an object and returns it for setting its properties.
    ReportObject& Add(ObjectKind kind, std::string objectName, Rect bounds, std::string objectText = {});
};

struct PageSetup {
    PageSize paper = kA4;
    Orientation orientation = Orientation::Portrait;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    PageSize Size() const { return Oriented(paper, orientation); }
    double ContentWidth() const { return Size().width - marginLeft - marginRight; }
};

struct Design {
    std::string name;
    PageSetup page;
    std::deque<Band> bands;  // references stay good while bands are added
    std::map<std::string, db::Variant> variables;

    // Appends a band and returns it for adding its objects.
    Band& AddBand(std::string bandName, BandKind kind, double height);
    Band* FindBand(std::string_view bandName);
    const Band* FindBand(std::string_view bandName) const;
    ReportObject* FindObject(std::string_view objectName);
    // Removes the band with its objects; false when there is none of that name.
    bool RemoveBand(std::string_view bandName);
};

// Turns the page to `orientation`. The objects keep their share of the width between the
// margins (left edges and widths scale with it), so rules, titles, page numbers and
// columns made for one orientation reach across the other.
void Reorient(Design& design, Orientation orientation);

// Raises ReportError naming the first fault: duplicate or missing names, more than one
// master data band, a group footer without its header, sizes out of range.
void ValidateDesign(const Design& design);

} // namespace report

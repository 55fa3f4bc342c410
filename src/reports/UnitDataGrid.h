#pragma once
// The grid-layout module: the column templates of the suite's list screens, one grid per
// screen. The report module takes a report's template from here and lays grid-driven
// reports out from its columns. The module is never shown; it is created on demand and
// owns its grids.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/DataSet.h"

// Alignment of a column's data or title; the codes stored in layouts are the ordinals
// (0 left, 1 right, 2 centre).
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = std::set<TFontStyle>;

// A colour as the suite stores it: 0x00BBGGRR, or a system colour with the high byte
// 0xFF (the window-text colour of the desktop in use).
using TColor = std::uint32_t;
inline constexpr TColor clWindowText = 0xFF000008;

struct TFont {
    std::string Name = "Arial";
    int Size = 8;      // points
    int Height = -11;  // pixels at 96 dpi, negative: character height without leading
    TColor Color = clWindowText;
    TFontStyles Style;
};

// Width of a column that has none of its own.
inline constexpr int kLarguraColunaPadrao = 64;
// The auto-sizing grids keep every column between these widths.
inline constexpr int kAutoAjusteMinimo = 20;
inline constexpr int kAutoAjusteMaximo = 300;
// AutoSizeColumnIndex of a grid that sizes all its columns.
inline constexpr int kAutoAjusteTodasColunas = -2;

struct TColumnTitle {
    std::string Caption;
    TAlignment Alignment = taLeftJustify;
    TFont Font;
};

struct TColumn {
    std::string FieldName;  // empty: a column bound to no field
    bool Visible = true;
    int Width = kLarguraColunaPadrao;  // pixels
    TAlignment Alignment = taLeftJustify;
    TColumnTitle Title;
};

// The link between a dataset and what shows it: a grid resolves its columns' fields in
// the dataset of its data source.
class TDataSource : public db::Component {
public:
    using db::Component::Component;
    db::DataSet* DataSet = nullptr;
};

class TDBGrid : public db::Component {
public:
    using db::Component::Component;

    std::vector<TColumn> Columns;
    TDataSource* DataSource = nullptr;

    // Auto-sizing grids size their columns to the grid's width between the two limits;
    // AutoSizeColumnIndex -2 sizes every column.
    bool AutoSizeColumns = false;
    int AutoSizeColumnIndex = -1;
    int MinColumnWidth = 0;
    int MaxColumnWidth = 0;
    // Sizes every column, between 20 and 300 pixels.
    void DefineAutoAjuste();

    // The grid's width in pixels. Setting it on a grid that sizes all its columns shares
    // the width out among the visible ones in proportion to their widths, each kept
    // between MinColumnWidth and MaxColumnWidth; hidden columns keep theirs.
    int Width() const { return FWidth; }
    void SetWidth(int FValor);

private:
    void AjustaLargurasColunas();
    int FWidth = 0;
};

class TDataGrid : public db::DataModule {
public:
    TDataGrid();
    ~TDataGrid() override;

    // The module's grid named exactly FName; nullptr when there is none.
    TDBGrid* GridByName(const std::string& FName) const;
    // The field a list screen searches by default; blank for a grid without one.
    static std::string PesqFieldPadrao(const std::string& FGridName);
    // Every column of the grid, hidden ones included, as a compact JSON array:
    // Index, Alignment, FieldName, Width, Visible, Search (field name equals FPesqCampo)
    // and Title {Caption, Alignment}.
    static std::string JsonColumnsFromGrid(const TDBGrid& FGrid, const std::string& FPesqCampo);
    // The title of the last column bound to FFieldName (exact name); blank when none.
    static std::string CaptionForField(const TDBGrid& FGrid, const std::string& FFieldName);

private:
    std::vector<std::unique_ptr<TDBGrid>> FGrids;
};

/*
 * Builds a one-sheet spreadsheet in the BIFF8 binary format in memory and places it in an OLE2
 * compound document. XlsSheet gathers cells, styles, column widths, row heights and merges in maps
 * keyed by position. Bytes turns these into a worksheet substream. WorkbookStream then writes the
 * globals in front of it (fonts, number formats, XFs, the sheet entry and the shared strings) and
 * patches the sheet's offset in. Buffer and Record produce the little-endian records,
 * CompoundDocument uses libgsf to put the result in a "Workbook" stream, and Save writes it to
 * disk, turning write errors into ReportError.
 */
#include "reports/engine/Xls.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/FileIO.h"
#include "platform/TextCase.h"

namespace report {
namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDateMode = 0x0022,
                        kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085,
                        kSst = 0x00FC, kExtSst = 0x00FF, kContinue = 0x003C, kDimensions = 0x0200,
                        kColInfo = 0x007D, kRow = 0x0208, kLabelSst = 0x00FD, kNumber = 0x0203, kBoolErr = 0x0205,
                        kWindow2 = 0x023E, kMergedCells = 0x00E5;
// The most data bytes one record carries here; SharedStrings splits longer data into CONTINUE
// records at this bound, and the merge records are sized to stay under it.
constexpr std::size_t kMaxRecordData = 8224;
constexpr int kStyleXfs = 15;        // cell XFs come after the 15 style XFs
// XF 15 is written right after the style XFs; the styles of XlsSheet follow it, so style s uses XF
// 16 + s.
constexpr int kDefaultCellXf = 15;
// Custom number formats are numbered from here in order of first use, so the second distinct
// format gets 165.
constexpr int kFirstCustomFormat = 164;
// Each merge takes 8 bytes after a 2-byte count: 2 + 1026 * 8 = 8210, within kMaxRecordData.
constexpr std::size_t kMergesPerRecord = 1026;
// Workbook streams below this size would go to the compound document's small-block
// area, which some spreadsheet programs do not read a workbook from.
constexpr std::size_t kMinStreamSize = 4096;

// A growing byte string in which every multi-byte value is written low byte first, so U16(0x0809)
// appends 09 08.
class Buffer {
public:
    void U8(unsigned value) { bytes_.push_back(static_cast<char>(value & 0xFF)); }
    void U16(unsigned value) {
        U8(value);
        U8(value >> 8);
    }
    void U32(std::uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    // Writes the raw IEEE bits of the double, low 32 bits first, which is how a NUMBER record
    // stores its value.
    void Double(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
    void Chars(const std::u16string& text) {
        for (char16_t c : text) U16(c);
    }
    // A string with an 8-bit length (font and sheet names) or a 16-bit one, always in
    // 16-bit characters.
    void ShortString(const std::u16string& text) {
        // The length is cut to its low byte, so callers must keep the text within 255 units; Utf16
        // with a limit does this. The flag byte 1 marks uncompressed characters.
        U8(static_cast<unsigned>(text.size()));
        U8(1);
        Chars(text);
    }
    void LongString(const std::u16string& text) {
        U16(static_cast<unsigned>(text.size()));
        U8(1);
        Chars(text);
    }
    void Append(const Buffer& other) { bytes_ += other.bytes_; }
    // Overwrites four bytes in place, low byte first; `at` + 4 must not pass Size().
    // WorkbookStream uses it for the sheet offset, which is known only once the globals are
    // written.
    void Patch32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::size_t Size() const { return bytes_.size(); }
    const std::string& Bytes() const { return bytes_; }
    void Clear() { bytes_.clear(); }

private:
    std::string bytes_;
};

// The length field is 16 bits, so data over 65535 bytes would wrap; the shared strings and merges
// are split by their callers to stay within kMaxRecordData.
void Record(Buffer& stream, std::uint16_t type, const Buffer& data) {
    stream.U16(type);
    stream.U16(static_cast<unsigned>(data.Size()));
    stream.Append(data);
}

void Bof(Buffer& stream, unsigned kind) {
    Buffer data;
    data.U16(0x0600);  // BIFF8
    data.U16(kind);    // 0x0005 workbook globals, 0x0010 worksheet
    data.U16(0x0DBB);  // build
    data.U16(0x07CC);  // year
    data.U32(0);
    data.U32(0x00000006);  // lowest version that can read it
    Record(stream, kBof, data);
}

// Stops at maxUnits UTF-16 units. A code point above U+FFFF becomes a surrogate pair and is
// dropped whole when only one unit of room is left. For U+1F600: 0xF600 after subtracting, high
// 0xD800 | 0x3D = 0xD83D, low 0xDC00 | 0x200 = 0xDE00.
std::u16string Utf16(const std::string& utf8, std::size_t maxUnits) {
    std::u16string text;
    std::size_t position = 0;
    while (position < utf8.size() && text.size() < maxUnits) {
        char32_t c = platform::NextCodePoint(utf8, position);
        if (c >= 0x10000) {
            if (text.size() + 2 > maxUnits) break;
            c -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(c));
        }
    }
    return text;
}

// An enum value outside the three cases gives 0, the general alignment.
unsigned HorizontalCode(HAlign align) {
    switch (align) {
        case HAlign::Left: return 1;
        case HAlign::Center: return 2;
        case HAlign::Right: return 3;
    }
    return 0;
}

unsigned VerticalCode(VAlign align) {
    switch (align) {
        case VAlign::Top: return 0;
        case VAlign::Center: return 1;
        case VAlign::Bottom: return 2;
    }
    return 2;
}

void FontRecord(Buffer& stream, const Font& font) {
    Buffer data;
    // Font size in twips, a twentieth of a point: 10 pt gives 200.
    data.U16(static_cast<unsigned>(std::lround(font.size * 20)));  // twips
    data.U16((font.bold ? 0x0001 : 0) | (font.italic ? 0x0002 : 0));  // the bold bit repeats the weight
    data.U16(0x7FFF);  // automatic colour
    data.U16(font.bold ? 700 : 400);
    data.U16(0);  // no super- or subscript
    data.U8(0);   // no underline
    data.U8(0);   // family
    data.U8(0);   // character set
    data.U8(0);
    data.ShortString(Utf16(font.family, 255));
    Record(stream, kFont, data);
}

// `font` and `format` are indexes into the font and format records, `alignment` is the byte built
// at the call site and `used` the byte of attribute flags.
void XfRecord(Buffer& stream, unsigned font, unsigned format, bool style, unsigned alignment, unsigned used) {
    Buffer data;
    data.U16(font);
    data.U16(format);
    data.U16(style ? 0xFFF5 : 0x0001);  // locked; a style XF has no parent, a cell XF the Normal style
    data.U8(alignment);
    data.U8(0);  // rotation
    data.U8(0);  // indent
    data.U8(used);
    data.U32(0);       // no borders
    data.U32(0);
    data.U16(0x20C0);  // pattern colours: system foreground and background
    Record(stream, kXf, data);
}

// The shared strings, in CONTINUE records where they pass the record size (a string's
// header never split, its characters split only between characters), and the index of
// every eighth string for quick lookup.
void SharedStrings(Buffer& stream, const std::vector<std::u16string>& strings, std::size_t references) {
    // At least 8 strings per EXTSST bucket, more when there are many, so that there are no more
    // than 128 buckets: 2000 strings give (2000 + 127) / 128 = 16 per bucket, 125 buckets.
    const std::size_t perBucket = std::max<std::size_t>(8, (strings.size() + 127) / 128);
    Buffer extSst;
    extSst.U16(static_cast<unsigned>(perBucket));
    std::uint16_t type = kSst;
    Buffer data;
    data.U32(static_cast<std::uint32_t>(references));
    data.U32(static_cast<std::uint32_t>(strings.size()));
    // The first record written is the SST itself; every later flush writes a CONTINUE.
    const auto flush = [&] {
        Record(stream, type, data);
        type = kContinue;
        data.Clear();
    };
    for (std::size_t index = 0; index < strings.size(); ++index) {
        const std::u16string& text = strings[index];
        // Five bytes are the string header (2 length, 1 flag) plus one character, so a header
        // never ends a record without at least one character after it.
        if (data.Size() + 5 > kMaxRecordData) flush();
        if (index % perBucket == 0) {
            // A bucket entry holds the string's absolute offset in the stream (4 for the pending
            // record's header plus the data so far) and its offset within that record.
            extSst.U32(static_cast<std::uint32_t>(stream.Size() + 4 + data.Size()));
            extSst.U16(static_cast<unsigned>(4 + data.Size()));
            extSst.U16(0);
        }
        data.U16(static_cast<unsigned>(text.size()));
        data.U8(1);
        std::size_t done = 0;
        while (done < text.size()) {
            // Room counted in whole characters. A CONTINUE that carries the rest of a string
            // starts with its own flag byte, which leaves (8224 - 1) / 2 = 4111 characters.
            std::size_t room = (kMaxRecordData - data.Size()) / 2;
            if (room == 0) {
                flush();
                data.U8(1);  // the characters go on in 16 bits
                room = (kMaxRecordData - 1) / 2;
            }
            const std::size_t take = std::min(room, text.size() - done);
            data.Chars(text.substr(done, take));
            done += take;
        }
    }
    // Writes the last record; with no strings the SST still carries both counts, as zeros.
    flush();
    Record(stream, kExtSst, extSst);
}

// Lays the globals out in this order: BOF, code page, window, date mode, fonts, formats, XFs,
// style, sheet entry, shared strings and EOF, then appends the sheet substream after them.
std::string WorkbookStream(const std::u16string& sheetName, const std::vector<std::u16string>& strings,
                           std::size_t references, const std::vector<Font>& fonts,
                           const std::vector<std::string>& formats, const std::vector<std::array<unsigned, 3>>& xfs,
                           const Buffer& sheet) {
    Buffer stream;
    Bof(stream, 0x0005);
    Buffer data;
    data.U16(1200);  // UTF-16
    Record(stream, kCodepage, data);
    data.Clear();
    for (unsigned value : {0u, 0u, 0x3000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u}) data.U16(value);
    Record(stream, kWindow1, data);
    data.Clear();
    data.U16(0);  // dates count from 1900
    Record(stream, kDateMode, data);

    const Font standard;
    Font normal = standard;
    normal.size = 10;
    for (int i = 0; i < 4; ++i) FontRecord(stream, normal);  // font index 4 does not exist
    // The four defaults take indexes 0 to 3 and index 4 is skipped, so the first custom font is
    // index 5, as Bytes expects.
    for (const Font& font : fonts) FontRecord(stream, font);
    for (std::size_t i = 0; i < formats.size(); ++i) {
        data.Clear();
        data.U16(static_cast<unsigned>(kFirstCustomFormat + i));
        data.LongString(Utf16(formats[i], 255));
        Record(stream, kFormat, data);
    }
    for (int i = 0; i < kStyleXfs; ++i) XfRecord(stream, 0, 0, true, 0x20, i == 0 ? 0x00 : 0xF4);
    XfRecord(stream, 0, 0, false, 0x20, 0x00);  // the default cell XF
    for (const auto& [font, format, alignment] : xfs) XfRecord(stream, font, format, false, alignment, 0xFC);
    data.Clear();
    data.U16(0x8000);  // the built-in Normal style on XF 0
    data.U8(0);
    data.U8(0xFF);
    Record(stream, kStyle, data);

    data.Clear();
    data.U32(0);  // the sheet's position, set below
    data.U16(0);  // a visible worksheet
    data.ShortString(sheetName);
    // The offset of the record's data, past its 4-byte header, where the sheet position goes.
    const std::size_t boundSheetAt = stream.Size() + 4;
    Record(stream, kBoundSheet, data);
    SharedStrings(stream, strings, references);
    Record(stream, kEof, Buffer());

    // The sheet's BOF starts where the globals end, so the stream size at this point is its
    // offset.
    stream.Patch32(boundSheetAt, static_cast<std::uint32_t>(stream.Size()));
    stream.Append(sheet);
    std::string bytes = stream.Bytes();
    // Zero padding after the sheet's EOF: a 1,500-byte workbook grows to 4,096.
    if (bytes.size() < kMinStreamSize) bytes.resize(kMinStreamSize, '\0');
    return bytes;
}

// Holds one GObject reference and drops it when the scope ends, also when a ReportError is thrown.
// It cannot be copied, so the reference is never dropped twice.
template <typename T>
struct GObjectRef {
    T* ptr = nullptr;
    explicit GObjectRef(T* p) : ptr(p) {}
    ~GObjectRef() {
        if (ptr) g_object_unref(ptr);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
};

// The workbook stream inside an OLE2 compound document.
std::string CompoundDocument(const std::string& workbook) {
    // gsf_init runs once per process, even when several threads export at the same time.
    static std::once_flag initialized;
    std::call_once(initialized, [] { gsf_init(); });
    GObjectRef<GsfOutput> memory(gsf_output_memory_new());
    GObjectRef<GsfOutfile> document(gsf_outfile_msole_new(memory.ptr));
    if (!document.ptr) throw ReportError("Não foi possível criar o documento da planilha");
    {
        GObjectRef<GsfOutput> stream(gsf_outfile_new_child(document.ptr, "Workbook", FALSE));
        if (!stream.ptr ||
            !gsf_output_write(stream.ptr, workbook.size(), reinterpret_cast<const guint8*>(workbook.data())) ||
            !gsf_output_close(stream.ptr))
            throw ReportError("Não foi possível gravar a planilha no documento");
    }
    if (!gsf_output_close(GSF_OUTPUT(document.ptr))) throw ReportError("Não foi possível fechar o documento da planilha");
    // Read only after the document is closed, when the compound document has been fully written to
    // memory.
    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.ptr));
    const auto size = static_cast<std::size_t>(gsf_output_size(memory.ptr));
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// Compares the four fields that make up an XF; styles equal in these share one XF.
bool SameStyle(const XlsStyle& a, const XlsStyle& b) {
    return a.font == b.font && a.halign == b.halign && a.valign == b.valign && a.numberFormat == b.numberFormat;
}

} // namespace

XlsSheet::XlsSheet(const std::string& name) {
    std::string clean;
    for (char c : name)
        if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) clean.push_back(c);
    const std::u16string units = Utf16(clean, 31);
    // Back to UTF-8 through the units kept, so a character is never cut in half.
    std::size_t position = 0, kept = 0;
    // Counts units the way Utf16 did until it reaches the number kept, so `position` ends on a
    // character boundary. With 30 ASCII characters and then an emoji, Utf16 keeps 30 units (the
    // pair does not fit in 31) and the cut falls after byte 30.
    while (position < clean.size() && kept < units.size()) {
        const char32_t c = platform::NextCodePoint(clean, position);
        kept += c >= 0x10000 ? 2 : 1;
    }
    name_ = clean.substr(0, position);
    if (name_.find_first_not_of(' ') == std::string::npos) name_ = "Planilha";
}

// A linear search; the returned index is the style's offset among the cell XFs, and it stays valid
// because styles are only appended.
int XlsSheet::StyleIndex(const XlsStyle& style) {
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (SameStyle(styles_[i], style)) return static_cast<int>(i);
    styles_.push_back(style);
    return static_cast<int>(styles_.size() - 1);
}

// Rows and columns are zero-based but the message counts from 1. operator[] creates the cell when
// it is new, and the setters then overwrite it, so a second value for a cell replaces the first.
XlsSheet::Cell& XlsSheet::At(int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw ReportError("Célula fora dos limites da planilha: linha " + std::to_string(row + 1) + ", coluna " +
                          std::to_string(column + 1));
    return cells_[{row, column}];
}

void XlsSheet::SetText(int row, int column, const std::string& utf8, const XlsStyle& style) {
    // At runs before StyleIndex, so a cell out of bounds adds no style.
    Cell& cell = At(row, column);
    cell = Cell{Cell::Kind::Text, Utf16(utf8, kMaxTextUnits), 0, StyleIndex(style)};
}

void XlsSheet::SetNumber(int row, int column, double value, const XlsStyle& style) {
    Cell& cell = At(row, column);
    cell = Cell{Cell::Kind::Number, {}, value, StyleIndex(style)};
}

void XlsSheet::SetBoolean(int row, int column, bool value, const XlsStyle& style) {
    Cell& cell = At(row, column);
    cell = Cell{Cell::Kind::Boolean, {}, value ? 1.0 : 0.0, StyleIndex(style)};
}

// Millimetres, converted when the sheet is written; a later call for the same column replaces the
// width.
void XlsSheet::SetColumnWidth(int column, double mm) { columnWidths_[column] = mm; }

// Points, stored as twips when the sheet is written.
void XlsSheet::SetRowHeight(int row, double points) { rowHeights_[row] = points; }

void XlsSheet::MergeAcross(int row, int firstColumn, int lastColumn) {
    // A span of one column is not recorded; each merge stays within a single row.
    if (lastColumn > firstColumn) merges_.emplace_back(row, firstColumn, lastColumn);
}

std::string XlsSheet::Bytes() const {
    // Fonts, number formats and cell XFs of the styles in use.
    std::vector<Font> fonts;
    std::vector<std::string> formats;
    std::vector<std::array<unsigned, 3>> xfs;
    for (const XlsStyle& style : styles_) {
        // Fonts are kept once each, in order of first use; the XF refers to the position found.
        auto font = std::find(fonts.begin(), fonts.end(), style.font);
        if (font == fonts.end()) font = fonts.insert(fonts.end(), style.font);
        unsigned format = 0;
        if (!style.numberFormat.empty()) {
            auto found = std::find(formats.begin(), formats.end(), style.numberFormat);
            if (found == formats.end()) found = formats.insert(formats.end(), style.numberFormat);
            format = static_cast<unsigned>(kFirstCustomFormat + (found - formats.begin()));
        }
        // The third distinct font gets index 5 + 2 = 7.
        const auto fontIndex = static_cast<unsigned>(5 + (font - fonts.begin()));  // after the four defaults and the gap
        xfs.push_back({fontIndex, format, HorizontalCode(style.halign) | (VerticalCode(style.valign) << 4)});
    }

    std::vector<std::u16string> strings;
    std::map<std::u16string, std::uint32_t> stringIndex;
    std::size_t references = 0;
    int lastRow = -1, lastColumn = -1;
    // cells_ is ordered by row and then column, which the row blocks below rely on. With no cells,
    // lastRow and lastColumn stay -1 and DIMENSIONS records 0 rows and 0 columns.
    for (const auto& [position, cell] : cells_) {
        lastRow = std::max(lastRow, position.first);
        lastColumn = std::max(lastColumn, position.second);
        if (cell.kind != Cell::Kind::Text) continue;
        // `references` counts every text cell, while `strings` holds each distinct text once; the
        // SST header records both.
        ++references;
        if (stringIndex.emplace(cell.text, static_cast<std::uint32_t>(strings.size())).second) strings.push_back(cell.text);
    }

    Buffer sheet;
    Bof(sheet, 0x0010);
    Buffer data;
    data.U32(0);
    // One past the last used row and column: cells up to row 9 and column 3 give 10 and 4.
    data.U32(static_cast<std::uint32_t>(lastRow + 1));
    data.U16(0);
    data.U16(static_cast<unsigned>(lastColumn + 1));
    data.U16(0);
    Record(sheet, kDimensions, data);
    for (const auto& [column, mm] : columnWidths_) {
        const double pixels = UnitsFromMm(mm);
        data.Clear();
        data.U16(static_cast<unsigned>(column));
        data.U16(static_cast<unsigned>(column));
        // The width in 256ths of a character at 7 pixels a character, so 70 pixels give 2560;
        // clamped to 16 bits.
        data.U16(static_cast<unsigned>(std::clamp(std::lround(pixels * 256 / 7), 0L, 65535L)));  // 7 pixels a character
        data.U16(kDefaultCellXf);
        data.U16(0);
        data.U16(0);
        Record(sheet, kColInfo, data);
    }
    // Rows in blocks of 32: the blocks' row records, then their cells.
    auto cell = cells_.begin();
    // `cell` is shared across blocks: each block writes its ROW records first and then moves the
    // iterator over its own cells, which works because the map is ordered by row.
    for (int block = 0; block <= lastRow; block += 32) {
        for (int row = block; row < std::min(block + 32, lastRow + 1); ++row) {
            const auto height = rowHeights_.find(row);
            const auto first = cells_.lower_bound({row, 0});
            // Rows with neither cells nor a height get no ROW record.
            if (height == rowHeights_.end() && (first == cells_.end() || first->first.first != row)) continue;
            int columnMac = 0;
            // One past the last used column of the row.
            for (auto it = first; it != cells_.end() && it->first.first == row; ++it) columnMac = it->first.second + 1;
            data.Clear();
            data.U16(static_cast<unsigned>(row));
            data.U16(0);
            data.U16(static_cast<unsigned>(columnMac));
            // The height in twips, clamped to 1..8191: 12 points give 240.
            data.U16(height == rowHeights_.end() ? 0x00FF
                                                 : static_cast<unsigned>(std::clamp(std::lround(height->second * 20), 1L, 8191L)));
            data.U16(0);
            data.U16(0);
            data.U16(height == rowHeights_.end() ? 0x0100 : 0x0140);  // custom height
            data.U16(kDefaultCellXf);
            Record(sheet, kRow, data);
        }
        for (; cell != cells_.end() && cell->first.first < block + 32; ++cell) {
            const auto& [position, content] = *cell;
            data.Clear();
            data.U16(static_cast<unsigned>(position.first));
            data.U16(static_cast<unsigned>(position.second));
            // Style 0 maps to XF 16, the first XF written after the default cell XF.
            data.U16(static_cast<unsigned>(kDefaultCellXf + 1 + content.style));
            switch (content.kind) {
                case Cell::Kind::Text:
                    // Every text cell was indexed above, so at() finds it.
                    data.U32(stringIndex.at(content.text));
                    Record(sheet, kLabelSst, data);
                    break;
                case Cell::Kind::Number:
                    data.Double(content.number);
                    Record(sheet, kNumber, data);
                    break;
                case Cell::Kind::Boolean:
                    data.U8(content.number != 0 ? 1 : 0);
                    data.U8(0);
                    Record(sheet, kBoolErr, data);
                    break;
            }
        }
    }
    data.Clear();
    for (unsigned value : {0x06B6u, 0u, 0u}) data.U16(value);  // grid lines, headers, selected
    data.U32(0x40);
    data.U16(0);
    data.U16(0);
    data.U32(0);
    Record(sheet, kWindow2, data);
    // Merges are split into records of at most 1026: 2500 merges make records of 1026, 1026 and
    // 448.
    for (std::size_t start = 0; start < merges_.size(); start += kMergesPerRecord) {
        const std::size_t count = std::min(kMergesPerRecord, merges_.size() - start);
        data.Clear();
        data.U16(static_cast<unsigned>(count));
        for (std::size_t i = start; i < start + count; ++i) {
            const auto& [row, first, last] = merges_[i];
            data.U16(static_cast<unsigned>(row));
            data.U16(static_cast<unsigned>(row));
            data.U16(static_cast<unsigned>(first));
            data.U16(static_cast<unsigned>(last));
        }
        Record(sheet, kMergedCells, data);
    }
    Record(sheet, kEof, Buffer());

    // The name was already cut to 31 units in the constructor, so this conversion keeps it whole.
    return CompoundDocument(WorkbookStream(Utf16(name_, 31), strings, references, fonts, formats, xfs, sheet));
}

// The whole file is built in memory first. A ReportError from Bytes passes through unchanged, and
// only errors from writing the file are wrapped.
void XlsSheet::Save(const std::string& path) const {
    const std::string bytes = Bytes();
    try {
        platform::WriteWholeFile(path, bytes, platform::FileAccess::OwnerAndGroup);
    } catch (const std::exception& e) {
        throw ReportError(e.what());
    }
}

} // namespace report

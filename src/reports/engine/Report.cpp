#include "reports/engine/Report.h"

#include "platform/DateTime.h"
#include "platform/Regional.h"
#include "platform/Text.h"
#include "reports/engine/Expressions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace report {
namespace {

std::string Upper(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

// A group condition that is no field: empty, a number or a quoted text, the same for
// every row (one group for the whole report).
bool IsConstant(std::string_view condition) {
    condition = platform::Trim(condition);
    if (condition.size() >= 2 && (condition.front() == '\'' || condition.front() == '"') &&
        condition.back() == condition.front())
        return true;
    return std::all_of(condition.begin(), condition.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// A running total of one SUM or COUNT, with the rounding error of the additions kept
// apart (Neumaier), so that the totals of the groups add up to the report's total.
struct Accumulator {
    enum class Scope { Group, Page, Report };
    Scope scope = Scope::Report;
    int level = 0;  // group level for Scope::Group
    DataSource* source = nullptr;
    int field = -1;  // -1: COUNT
    double sum = 0, compensation = 0;
    long long count = 0;

    void Reset() { sum = compensation = 0, count = 0; }
    void Add() {
        ++count;
        if (field < 0) return;
        const db::Variant& value = source->Value(static_cast<std::size_t>(field));
        if (value.IsNull()) return;
        double x;
        try {
            x = value.AsFloat();
        } catch (const db::ConversionError&) {
            throw ReportError("Valor não numérico em SUM do campo " + source->Fields()[field].name + ": " +
                              value.AsString());
        }
        const double total = sum + x;
        compensation += std::abs(sum) >= std::abs(x) ? (sum - total) + x : (x - total) + sum;
        sum = total;
    }
    double Value() const { return sum + compensation; }
};

struct Term {
    Expression expression;
    DataSource* source = nullptr;  // Field
    int field = -1;
    int accumulator = -1;  // Sum, Count
};

struct CompiledObject {
    const ReportObject* object = nullptr;
    std::vector<std::variant<std::string, Term>> parts;
    bool constant = true;  // a text without expressions
};

struct CompiledBand {
    const Band* band = nullptr;
    std::vector<CompiledObject> objects;
};

struct Group {
    const CompiledBand* header = nullptr;
    const CompiledBand* footer = nullptr;
    DataSource* source = nullptr;  // null: a constant condition
    int field = -1;
};

// One run of the layout: the first pass only counts pages, the second fills them.
class Layout {
public:
    Layout(const Design& design, const std::map<std::string, DataSource*>& dataSets,
           std::vector<std::string>& warnings)
        : design_(design), dataSets_(dataSets), warnings_(warnings), moment_(platform::Now()) {
        Compile();
    }

    std::vector<PreparedPage> Run(bool fill, int totalPages);

private:
    DataSource* DataSetNamed(const std::string& name, const std::string& where) const {
        const auto found = dataSets_.find(Upper(name));
        if (found == dataSets_.end()) throw ReportError("Dataset \"" + name + "\" não encontrado (" + where + ")");
        return found->second;
    }
    int FieldOf(DataSource* source, const FieldRef& ref) const {
        const int field = source->FieldIndex(ref.field);
        if (field < 0) throw ReportError("Campo não encontrado: " + ref.dataSet + ".\"" + ref.field + "\"");
        return field;
    }
    void Compile();
    CompiledObject CompileObject(const Band& band, const ReportObject& object, int groupLevel);
    // `isValue` (when given) tells whether the text is nothing but numbers, dates and
    // totals: a value that must print whole.
    std::string Evaluate(const CompiledObject& compiled, bool* isValue = nullptr) const;
    // A picture's file: the field's bytes as stored, not their printed form.
    std::string Bytes(const CompiledObject& compiled) const;
    db::Variant ValueOf(const Term& term, std::optional<DisplayFormat>& format, const FieldInfo*& info) const;

    void NewPage();
    void EndPage();
    void Place(const CompiledBand& band);
    void PlaceAt(const CompiledBand& band, double top);
    void FitValues(std::vector<PreparedItem>& items, std::size_t first, const std::vector<std::size_t>& values);
    double Limit() const;

    const Design& design_;
    const std::map<std::string, DataSource*>& dataSets_;
    std::vector<std::string>& warnings_;
    platform::TDateTime moment_;

    std::vector<CompiledBand> bands_;
    const CompiledBand* pageHeader_ = nullptr;
    const CompiledBand* pageFooter_ = nullptr;
    const CompiledBand* columnHeader_ = nullptr;
    const CompiledBand* master_ = nullptr;
    std::vector<const CompiledBand*> dataFooters_, summaries_;
    std::vector<Group> groups_;
    DataSource* masterSource_ = nullptr;
    mutable std::vector<Accumulator> accumulators_;
    std::unordered_map<std::size_t, std::shared_ptr<const Image>> images_;
    MeasureCanvas measure_;
    std::set<const ReportObject*> belowLegible_;  // values warned about
    // The advance of each character in each font: their sum tells, without laying the
    // text out, that a value is well inside its cell (nearly every one is).
    std::map<std::tuple<std::string, double, bool, bool, std::string>, double> advances_;
    bool ClearlyFits(const std::string& text, const TextStyle& style, double width);

    // Layout state.
    bool fill_ = false;
    int totalPages_ = 0;
    std::vector<PreparedPage> pages_;
    double y_ = 0;
    bool fresh_ = true;   // nothing but the page's headers placed yet
    bool inData_ = false; // the column header repeats on new pages
    std::size_t openGroups_ = 0;  // group levels a new page continues (their headers may reprint)
};

void Layout::Compile() {
    bands_.reserve(design_.bands.size());
    std::vector<const Band*> groupHeaders;
    for (const Band& band : design_.bands)
        if (band.kind == BandKind::GroupHeader) groupHeaders.push_back(&band);
    const auto levelOf = [&](const Band& band) {
        const std::string& header = band.kind == BandKind::GroupFooter ? band.group : band.name;
        for (std::size_t i = 0; i < groupHeaders.size(); ++i)
            if (platform::SameText(groupHeaders[i]->name, header)) return static_cast<int>(i);
        return -1;
    };

    for (const Band& band : design_.bands) {
        if (band.kind == BandKind::MasterData) {
            if (band.dataSet.empty()) throw ReportError("Banda " + band.name + " sem dataset");
            masterSource_ = DataSetNamed(band.dataSet, "banda " + band.name);
        }
    }
    for (const Band& band : design_.bands) {
        CompiledBand compiled;
        compiled.band = &band;
        for (const ReportObject& object : band.objects) compiled.objects.push_back(CompileObject(band, object, levelOf(band)));
        bands_.push_back(std::move(compiled));
    }
    groups_.resize(groupHeaders.size());
    for (const CompiledBand& compiled : bands_) {
        const Band& band = *compiled.band;
        switch (band.kind) {
            case BandKind::PageHeader: if (!pageHeader_) pageHeader_ = &compiled; break;
            case BandKind::PageFooter: if (!pageFooter_) pageFooter_ = &compiled; break;
            case BandKind::ColumnHeader: if (!columnHeader_) columnHeader_ = &compiled; break;
            case BandKind::MasterData: master_ = &compiled; break;
            case BandKind::DataFooter: dataFooters_.push_back(&compiled); break;
            case BandKind::Summary: summaries_.push_back(&compiled); break;
            case BandKind::GroupHeader: {
                Group& group = groups_[levelOf(band)];
                group.header = &compiled;
                if (const auto ref = ParseFieldRef(band.condition)) {
                    group.source = DataSetNamed(ref->dataSet, "condição do grupo " + band.name);
                    group.field = FieldOf(group.source, *ref);
                } else if (!IsConstant(band.condition)) {
                    throw ReportError("Condição de grupo não reconhecida: " + band.condition + " (banda " + band.name + ")");
                }
                break;
            }
            case BandKind::GroupFooter: groups_[levelOf(band)].footer = &compiled; break;
        }
    }
    // Groups only make sense over the rows of the master band.
    if (!master_) groups_.clear();
}

CompiledObject Layout::CompileObject(const Band& band, const ReportObject& object, int groupLevel) {
    CompiledObject compiled;
    compiled.object = &object;
    const bool textual = object.kind == ObjectKind::Text || object.kind == ObjectKind::SystemText ||
                         object.kind == ObjectKind::Barcode || object.kind == ObjectKind::CheckBox ||
                         object.kind == ObjectKind::Picture;
    if (!textual) return compiled;
    TextTemplate parsed;
    try {
        parsed = ParseTemplate(object.text);
    } catch (const ReportError& e) {
        throw ReportError(std::string(e.what()) + " (objeto " + object.name + ")");
    }
    for (TemplateSegment& segment : parsed.segments) {
        if (auto* literal = std::get_if<std::string>(&segment)) {
            compiled.parts.emplace_back(std::move(*literal));
            continue;
        }
        compiled.constant = false;
        Term term;
        term.expression = std::move(std::get<Expression>(segment));
        const Expression& e = term.expression;
        if (e.kind == Expression::Kind::Field || e.kind == Expression::Kind::Sum) {
            term.source = DataSetNamed(e.field.dataSet, "objeto " + object.name);
            term.field = FieldOf(term.source, e.field);
        }
        if (e.kind == Expression::Kind::Variable && !design_.variables.count(e.name))
            throw ReportError("Variável não declarada: " + e.name + " (objeto " + object.name + ")");
        if (e.kind == Expression::Kind::Sum || e.kind == Expression::Kind::Count) {
            Accumulator accumulator;
            switch (band.kind) {
                case BandKind::GroupFooter: accumulator.scope = Accumulator::Scope::Group; break;
                case BandKind::PageFooter: accumulator.scope = Accumulator::Scope::Page; break;
                case BandKind::DataFooter:
                case BandKind::Summary: accumulator.scope = Accumulator::Scope::Report; break;
                default:
                    throw ReportError("Totais só nos rodapés e no sumário: [" + e.source + "] (objeto " + object.name + ")");
            }
            if (const Band* named = e.name.empty() ? nullptr : design_.FindBand(e.name);
                !e.name.empty() && (!named || named->kind != BandKind::MasterData))
                throw ReportError("Banda de dados \"" + e.name + "\" não encontrada (objeto " + object.name + ")");
            if (!masterSource_)
                throw ReportError("Totais sem banda de dados: [" + e.source + "] (objeto " + object.name + ")");
            if (term.source && term.source != masterSource_)
                throw ReportError("SUM de campo fora da banda de dados: [" + e.source + "] (objeto " + object.name + ")");
            accumulator.level = groupLevel;
            accumulator.source = masterSource_;
            accumulator.field = term.field;
            term.accumulator = static_cast<int>(accumulators_.size());
            accumulators_.push_back(accumulator);
        }
        compiled.parts.emplace_back(std::move(term));
    }
    return compiled;
}

db::Variant Layout::ValueOf(const Term& term, std::optional<DisplayFormat>& format, const FieldInfo*& info) const {
    const Expression& e = term.expression;
    switch (e.kind) {
        case Expression::Kind::Field:
            info = &term.source->Fields()[term.field];
            if (term.source->RowCount() == 0) return {};
            return term.source->Value(static_cast<std::size_t>(term.field));
        case Expression::Kind::Sum:
            info = &term.source->Fields()[term.field];
            return accumulators_[term.accumulator].Value();
        case Expression::Kind::Count: return static_cast<long long>(accumulators_[term.accumulator].count);
        case Expression::Kind::Variable: return design_.variables.at(e.name);
        case Expression::Kind::Page: return static_cast<long long>(pages_.size());
        case Expression::Kind::TotalPages: return static_cast<long long>(totalPages_);
        case Expression::Kind::Date:
            if (!format) format = DisplayFormat::Of(DisplayFormat::Kind::Date);
            return moment_;
        case Expression::Kind::Time:
            if (!format) format = DisplayFormat::Of(DisplayFormat::Kind::Time);
            return moment_;
    }
    return {};
}

std::string Layout::Evaluate(const CompiledObject& compiled, bool* isValue) const {
    std::string text;
    bool value = !compiled.constant;
    for (const auto& part : compiled.parts) {
        if (const auto* literal = std::get_if<std::string>(&part)) {
            text += *literal;
            value = value && platform::Trim(*literal).empty();
            continue;
        }
        const Term& term = std::get<Term>(part);
        std::optional<DisplayFormat> format = term.expression.format;
        const FieldInfo* info = nullptr;
        const db::Variant result = ValueOf(term, format, info);
        value = value && (result.IsNull() || result.IsInteger() || result.IsFloat() || result.IsDateTime());
        text += FormatValue(result, format ? *format : compiled.object->format, info);
    }
    if (isValue) *isValue = value;
    return text;
}

std::string Layout::Bytes(const CompiledObject& compiled) const {
    if (compiled.parts.size() == 1)
        if (const Term* term = std::get_if<Term>(&compiled.parts.front());
            term && term->expression.kind == Expression::Kind::Field)
            return term->source->RowCount() ? term->source->Value(static_cast<std::size_t>(term->field)).AsString() : "";
    return Evaluate(compiled);
}

double Layout::Limit() const {
    const PageSetup& page = design_.page;
    return page.Size().height - page.marginBottom - (pageFooter_ ? pageFooter_->band->height : 0);
}

void Layout::NewPage() {
    pages_.emplace_back();
    pages_.back().size = design_.page.Size();
    for (Accumulator& accumulator : accumulators_)
        if (accumulator.scope == Accumulator::Scope::Page) accumulator.Reset();
    y_ = design_.page.marginTop;
    if (pageHeader_ && (!pageHeader_->band->firstPageOnly || pages_.size() == 1)) PlaceAt(*pageHeader_, y_);
    if (columnHeader_ && inData_) PlaceAt(*columnHeader_, y_);
    if (inData_)
        for (std::size_t level = 0; level < openGroups_; ++level)
            if (groups_[level].header->band->reprintOnNewPage) PlaceAt(*groups_[level].header, y_);
    fresh_ = true;
}

void Layout::EndPage() {
    if (pageFooter_) PlaceAt(*pageFooter_, Limit());
}

void Layout::Place(const CompiledBand& band) {
    if (!fresh_ && y_ + band.band->height > Limit()) {
        EndPage();
        NewPage();
    }
    PlaceAt(band, y_);
    fresh_ = false;
}

void Layout::PlaceAt(const CompiledBand& band, double top) {
    if (&band != pageFooter_) y_ = top + band.band->height;
    if (!fill_) return;
    PreparedPage& page = pages_.back();
    const double left = design_.page.marginLeft;
    const std::size_t first = page.items.size();
    std::vector<std::size_t> values;
    for (const CompiledObject& compiled : band.objects) {
        const ReportObject& object = *compiled.object;
        PreparedItem item;
        item.object = &object;
        item.rect = Rect{left + object.bounds.left, top + object.bounds.top, object.bounds.width, object.bounds.height};
        switch (object.kind) {
            case ObjectKind::Text:
            case ObjectKind::SystemText: {
                bool value = false;
                item.text = compiled.constant && !compiled.parts.empty() ? std::get<std::string>(compiled.parts.front())
                                                                         : Evaluate(compiled, &value);
                if (value) values.push_back(page.items.size());
                break;
            }
            case ObjectKind::CheckBox: {
                const std::string value = Evaluate(compiled);
                item.checked = !value.empty() && value != "0" && !platform::SameText(value, "False");
                break;
            }
            case ObjectKind::Barcode: {
                const std::string data = Evaluate(compiled);
                if (data.empty()) continue;
                try {
                    item.barcode = std::make_shared<const BarcodeSymbol>(EncodeBarcode(object.barcode, data));
                } catch (const ReportError& e) {
                    throw ReportError(std::string(e.what()) + " (objeto " + object.name + ")");
                }
                break;
            }
            case ObjectKind::Picture: {
                const std::string bytes = object.image.empty() ? Bytes(compiled) : object.image;
                if (bytes.empty()) continue;
                const std::size_t key = std::hash<std::string>{}(bytes);
                auto found = images_.find(key);
                if (found == images_.end()) {
                    std::shared_ptr<const Image> image;
                    try {
                        image = std::make_shared<const Image>(Image::Decode(bytes));
                    } catch (const ReportError& e) {
                        warnings_.push_back("Imagem não exibida (objeto " + object.name + "): " + e.what());
                    }
                    found = images_.emplace(key, image).first;
                }
                if (!found->second) continue;
                item.image = found->second;
                break;
            }
            case ObjectKind::Line:
            case ObjectKind::Shape: break;
        }
        page.items.push_back(std::move(item));
    }
    FitValues(page.items, first, values);
}

namespace {

// What a placed item covers across its line: a text from its first to its last glyph, any
// other drawing its whole rectangle; nothing for lines, shapes and empty texts.
std::optional<std::pair<double, double>> Ink(Canvas& measure, const PreparedItem& item) {
    const ReportObject& object = *item.object;
    switch (object.kind) {
        case ObjectKind::Line:
        case ObjectKind::Shape: return std::nullopt;
        case ObjectKind::Text:
        case ObjectKind::SystemText: break;
        default: return std::pair{item.rect.left, item.rect.Right()};
    }
    if (item.text.empty()) return std::nullopt;
    const Rect& r = item.textRect.width > 0 ? item.textRect : item.rect;
    TextStyle style = object.style;
    if (item.fontSize > 0) style.font.size = item.fontSize;
    const double pad = style.padding;
    const double width = std::min(measure.TextWidth(item.text, style), r.width) - 2 * pad;
    switch (style.halign) {
        case HAlign::Left: return std::pair{r.left + pad, r.left + pad + width};
        case HAlign::Right: return std::pair{r.Right() - pad - width, r.Right() - pad};
        case HAlign::Center: break;
    }
    const double middle = r.left + r.width / 2;
    return std::pair{middle - width / 2, middle + width / 2};
}

} // namespace

bool Layout::ClearlyFits(const std::string& text, const TextStyle& style, double width) {
    // Kerning moves a pair of glyphs by a small fraction of the font's size: a sum of
    // advances this far inside the cell is inside it laid out too.
    const double margin = 0.02 * text.size() * style.font.size * 25.4 / 72;
    double sum = 2 * style.padding + margin;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
        const std::string character = text.substr(at, length);
        at += length;
        const auto key = std::make_tuple(style.font.family, style.font.size, style.font.bold, style.font.italic, character);
        auto found = advances_.find(key);
        if (found == advances_.end())
            found = advances_.emplace(key, measure_.canvas().TextWidth(character, style) - 2 * style.padding).first;
        sum += found->second;
        if (sum > width) return false;
    }
    return true;
}

// A number, date or total never loses a character: one wider than its cell takes the free
// width beside it on its line (up to the next text, a gap away, or the page's margin), and
// its font shrinks step by step to the legible size; where even that is too wide it
// shrinks further, with a warning, rather than print a wrong number.
void Layout::FitValues(std::vector<PreparedItem>& items, std::size_t first, const std::vector<std::size_t>& values) {
    Canvas& measure = measure_.canvas();
    const PageSetup& page = design_.page;
    for (const std::size_t v : values) {
        PreparedItem& item = items[v];
        const ReportObject& object = *item.object;
        if (item.text.empty() || item.text.find('\n') != std::string::npos) continue;
        TextStyle style = object.style;
        const Rect cell = item.rect;
        if (ClearlyFits(item.text, style, cell.width)) continue;
        double needed = measure.TextWidth(item.text, style);
        constexpr double kTolerance = 1e-6;
        if (needed <= cell.width + kTolerance) continue;

        double leftmost = page.marginLeft, rightmost = page.Size().width - page.marginRight;
        for (std::size_t i = first; i < items.size(); ++i) {
            if (i == v || items[i].rect.top >= cell.Bottom() || items[i].rect.Bottom() <= cell.top) continue;
            const auto ink = Ink(measure, items[i]);
            if (!ink) continue;
            if (ink->first + ink->second < 2 * cell.left + cell.width)
                leftmost = std::max(leftmost, ink->second + style.padding);
            else
                rightmost = std::min(rightmost, ink->first - style.padding);
        }
        const double middle = cell.left + cell.width / 2;
        const double room = std::max(cell.width, style.halign == HAlign::Right  ? cell.Right() - leftmost
                                                 : style.halign == HAlign::Left ? rightmost - cell.left
                                                             : 2 * std::min(middle - leftmost, rightmost - middle));

        const double legible = std::min(style.font.size, kLegibleFontSize);
        while (needed > room + kTolerance && style.font.size > kFontStep) {
            style.font.size = std::max(style.font.size - kFontStep, style.font.size > legible ? legible : kFontStep);
            needed = measure.TextWidth(item.text, style);
        }
        if (style.font.size < legible && belowLegible_.insert(&object).second)
            warnings_.push_back("Valor em fonte menor que " + platform::FloatToStr(legible) + " pt para caber na coluna (objeto " +
                                object.name + ")");
        if (style.font.size != object.style.font.size) item.fontSize = style.font.size;
        const double width = std::max(cell.width, std::min(needed, room));
        const double left = style.halign == HAlign::Right  ? cell.Right() - width
                            : style.halign == HAlign::Left ? cell.left
                                                           : middle - width / 2;
        if (width > cell.width) item.textRect = Rect{left, cell.top, width, cell.height};
    }
}

std::vector<PreparedPage> Layout::Run(bool fill, int totalPages) {
    fill_ = fill;
    totalPages_ = totalPages;
    pages_.clear();
    inData_ = false;
    for (Accumulator& accumulator : accumulators_) accumulator.Reset();
    for (const auto& [name, source] : dataSets_)
        if (source != masterSource_ && source->RowCount() > 0) source->Seek(0);

    const std::size_t rows = master_ ? masterSource_->RowCount() : 0;
    // The group values of every row, read once: a group ends where the next row's differ.
    std::vector<std::vector<db::Variant>> keys(groups_.size());
    for (std::size_t level = 0; level < groups_.size(); ++level) {
        if (!groups_[level].source) continue;
        keys[level].reserve(rows);
        for (std::size_t row = 0; row < rows; ++row) {
            groups_[level].source->Seek(row);
            keys[level].push_back(groups_[level].source->Value(static_cast<std::size_t>(groups_[level].field)));
        }
    }
    const auto changedLevel = [&](std::size_t row) {
        for (std::size_t level = 0; level < groups_.size(); ++level)
            if (groups_[level].source && keys[level][row] != keys[level][row - 1]) return level;
        return groups_.size();
    };
    const auto closeGroups = [&](std::size_t from) {
        openGroups_ = from;
        for (std::size_t level = groups_.size(); level-- > from;)
            if (groups_[level].footer) Place(*groups_[level].footer);
    };
    // The height of the footers of the groups that end with `row`.
    const auto closingHeight = [&](std::size_t row) {
        const std::size_t from = row + 1 == rows ? 0 : changedLevel(row + 1);
        double height = 0;
        for (std::size_t level = from; level < groups_.size(); ++level)
            if (groups_[level].footer) height += groups_[level].footer->band->height;
        return height;
    };

    NewPage();
    if (columnHeader_) Place(*columnHeader_);
    inData_ = true;
    openGroups_ = 0;
    if (rows == 0 && master_)
        for (const Group& group : groups_)
            if (group.header->band->reprintOnNewPage) Place(*group.header);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t opened = row == 0 ? 0 : changedLevel(row);
        if (row > 0) closeGroups(opened);  // footers still see the group's last row
        masterSource_->Seek(row);
        // A group header stays with the group's first row, and a group footer with the
        // group's last row: neither prints alone at the bottom or the top of a page.
        double needed = master_->band->height + closingHeight(row);
        for (std::size_t level = opened; level < groups_.size(); ++level) needed += groups_[level].header->band->height;
        if (!fresh_ && y_ + needed > Limit()) {
            EndPage();
            NewPage();
        }
        if (opened < groups_.size()) {
            for (std::size_t level = opened; level < groups_.size(); ++level) {
                if (fill_)
                    for (Accumulator& accumulator : accumulators_)
                        if (accumulator.scope == Accumulator::Scope::Group && accumulator.level == static_cast<int>(level))
                            accumulator.Reset();
                Place(*groups_[level].header);
            }
        }
        openGroups_ = groups_.size();
        Place(*master_);
        if (fill_)
            for (Accumulator& accumulator : accumulators_) accumulator.Add();
    }
    if (rows > 0) closeGroups(0);
    inData_ = false;
    for (const CompiledBand* band : dataFooters_) Place(*band);
    for (const CompiledBand* band : summaries_) Place(*band);
    EndPage();
    return std::move(pages_);
}

void DrawItem(Canvas& canvas, const PreparedItem& item) {
    const ReportObject& object = *item.object;
    const Rect& r = item.rect;
    switch (object.kind) {
        case ObjectKind::Line:
            canvas.Line(r.left, r.top, r.Right(), r.Bottom(), object.frame.width, object.frame.color);
            return;
        case ObjectKind::Picture: canvas.DrawImage(r, *item.image, object.keepAspect); break;
        case ObjectKind::Barcode: canvas.DrawBarcode(r, *item.barcode); break;
        case ObjectKind::CheckBox: {
            const double side = std::min(r.width, r.height) * 0.7;
            const Rect box{r.left + (r.width - side) / 2, r.top + (r.height - side) / 2, side, side};
            canvas.FrameRect(box, Frame::All(0.15));
            const double m = side * 0.2;
            if (item.checked) {
                canvas.Line(box.left + m, box.top + side * 0.55, box.left + side * 0.4, box.Bottom() - m, 0.3);
                canvas.Line(box.left + side * 0.4, box.Bottom() - m, box.Right() - m, box.top + m, 0.3);
            } else {
                canvas.Line(box.left + m, box.top + m, box.Right() - m, box.Bottom() - m, 0.3);
                canvas.Line(box.left + m, box.Bottom() - m, box.Right() - m, box.top + m, 0.3);
            }
            break;
        }
        case ObjectKind::Shape:
            if (object.filled) canvas.FillRect(r, object.fill);
            canvas.FrameRect(r, Frame{true, true, true, true, object.frame.width, object.frame.color});
            return;
        case ObjectKind::Text:
        case ObjectKind::SystemText: {
            if (object.filled) canvas.FillRect(r, object.fill);
            TextStyle style = object.style;
            if (item.fontSize > 0) style.font.size = item.fontSize;
            canvas.Text(item.textRect.width > 0 ? item.textRect : r, item.text, style);
            break;
        }
    }
    canvas.FrameRect(r, object.frame);
}

} // namespace

void Report::SetDataSet(const std::string& name, DataSource& source) { dataSets_[Upper(name)] = &source; }

void Report::ClearPrepared() {
    prepared_.reset();
    warnings_.clear();
}

void Report::Prepare() {
    ClearPrepared();
    ValidateDesign(design);
    auto result = std::make_unique<Result>();
    result->design = std::make_shared<const Design>(design);
    Layout layout(*result->design, dataSets_, warnings_);
    const int totalPages = static_cast<int>(layout.Run(false, 0).size());
    result->pages = layout.Run(true, totalPages);
    prepared_ = std::move(result);
}

const std::vector<PreparedPage>& Report::Pages() const {
    static const std::vector<PreparedPage> none;
    return prepared_ ? prepared_->pages : none;
}

void DrawPage(Canvas& canvas, const PreparedPage& page) {
    for (const PreparedItem& item : page.items) DrawItem(canvas, item);
}

void Report::ExportPdf(const std::string& path, const PdfMetadata& metadata) const {
    if (!prepared_) throw ReportError("Relatório não preparado");
    PdfDocument pdf(path, metadata);
    for (const PreparedPage& page : prepared_->pages) DrawPage(pdf.AddPage(page.size), page);
    pdf.Finish();
}

} // namespace report

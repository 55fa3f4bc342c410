/*
 * Registers components with their data module and holds each dataset's column definitions, rows
 * and cursor. Field objects keep only an index and read through the virtual CurrentRow and
 * WriteField, so a subclass can show an edit buffer or accept writes. Load replaces everything and
 * moves to the first row, while Close empties it all.
 */
#include "db/DataSet.h"

#include <algorithm>

#include "db/Connection.h"
#include "db/Names.h"

namespace db {
namespace {

using detail::SameName;

// Returned by reference when there is no current row, so Field::Value never points at a temporary.
const Variant kNull;

} // namespace

Component::Component(DataModule* owner, std::string name) : owner_(owner), name_(std::move(name)) {
    if (owner_) owner_->components_.push_back(this);
}

Component::~Component() {
    if (!owner_) return;
    auto& list = owner_->components_;
    // The module only lists its components and never deletes them, so each component removes
    // itself here.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const FieldDef& Field::def() const { return dataSet_->defs_[index_]; }

const Variant& Field::Value() const {
    const auto* row = dataSet_->CurrentRow();
    return row ? (*row)[index_] : kNull;
}

std::string Field::AsString() const { return Value().AsString(); }
// Null is tested first, so a null column gives 0 rather than whatever Variant's own conversion
// returns.
int Field::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
std::int64_t Field::AsLargeInt() const { return IsNull() ? 0 : Value().AsLargeInt(); }
double Field::AsFloat() const { return IsNull() ? 0.0 : Value().AsFloat(); }
bool Field::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
platform::TDateTime Field::AsDateTime() const { return IsNull() ? platform::TDateTime{} : Value().AsDateTime(); }

void Field::SetValue(Variant value) { dataSet_->WriteField(index_, std::move(value)); }

void DataSet::Close() {
    active_ = false;
    rows_.clear();
    fields_.clear();
    defs_.clear();
    cursor_ = 0;
    // Field objects are destroyed here, so any pointer kept from FindField or Fields is left
    // dangling.
    eof_ = bof_ = true;
}

void DataSet::Load(std::vector<FieldDef> defs, std::vector<Row> rows) {
    defs_ = std::move(defs);
    rows_ = std::move(rows);
    fields_.clear();
    // Field objects are created again on every Load, which means references taken before a reload
    // cannot be reused.
    for (std::size_t i = 0; i < defs_.size(); ++i) fields_.push_back(std::unique_ptr<Field>(new Field(this, i)));
    active_ = true;
    First();
}

Field& DataSet::Fields(std::size_t index) {
    if (index >= fields_.size()) throw DatabaseError(Name() + ": field index out of range");
    return *fields_[index];
}

Field* DataSet::FindField(std::string_view name) {
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (SameName(defs_[i].name, name)) return fields_[i].get();
    return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) {
    if (auto* field = FindField(name)) return *field;
    throw DatabaseError(Name() + ": Field '" + std::string(name) + "' not found");
}

int DataSet::RecordCount() const { return static_cast<int>(rows_.size()); }

void DataSet::SetCursor(std::size_t index) {
    // The index is clamped, so with 5 rows index 9 lands on row 4. Eof is set only when there are
    // no rows, and bof is cleared even at row 0.
    cursor_ = std::min(index, rows_.empty() ? 0 : rows_.size() - 1);
    eof_ = rows_.empty();
    bof_ = false;
}

void DataSet::First() {
    cursor_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

void DataSet::Last() {
    cursor_ = rows_.empty() ? 0 : rows_.size() - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

void DataSet::Next() {
    // Past the last row the cursor stays put and only eof is set, so with 3 rows and the cursor at
    // 2, Next leaves the cursor at 2 with Eof true.
    if (cursor_ + 1 < rows_.size()) {
        ++cursor_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::Prior() {
    if (cursor_ > 0 && !rows_.empty()) {
        --cursor_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

// The cursor is 0-based, so cursor 0 reports 1.
int DataSet::RecNo() const { return rows_.empty() ? 0 : static_cast<int>(cursor_) + 1; }

const DataSet::Row* DataSet::CurrentRow() const { return rows_.empty() ? nullptr : &rows_[cursor_]; }

void DataSet::WriteField(std::size_t, Variant) {
    throw DatabaseError(Name() + ": Cannot modify a read-only dataset");
}

} // namespace db

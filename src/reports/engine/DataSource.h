#pragma once
// The rows a report prints: a named table of fields read row by row. The report module
// hands its client datasets over through DataSetSource; printouts built from a document
// (the fiscal items) fill a MemoryDataSource.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/DataSet.h"
#include "db/Variant.h"
#include "reports/engine/Geometry.h"

namespace report {

enum class FieldKind { Integer, Decimal, Float, Text, Date, Time, DateTime, Boolean, Blob };

struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Text;
    int scale = 0;       // decimal places of a Decimal field
    bool money = false;  // printed as an amount in reais unless the cell says otherwise
};

class DataSource {
public:
    virtual ~DataSource() = default;

    const std::vector<FieldInfo>& Fields() const { return fields_; }
    // The field's index (names match without regard to case), -1 when there is none.
    int FieldIndex(std::string_view name) const;
    // Marks a field as an amount of money (or no longer), as a currency field is marked.
    void SetMoney(std::size_t field, bool money) { fields_.at(field).money = money; }

    virtual std::size_t RowCount() const = 0;
    // Makes `row` (below RowCount) the current row; moving one row forward is cheap.
    virtual void Seek(std::size_t row) = 0;
    virtual const db::Variant& Value(std::size_t field) const = 0;

protected:
    std::vector<FieldInfo> fields_;
};

// Rows held in memory.
class MemoryDataSource : public DataSource {
public:
    explicit MemoryDataSource(std::vector<FieldInfo> fields) { fields_ = std::move(fields); }
    // One value per field, in field order; raises ReportError for another count.
    void AddRow(std::vector<db::Variant> values);

    std::size_t RowCount() const override { return rows_.size(); }
    void Seek(std::size_t row) override { current_ = row; }
    const db::Variant& Value(std::size_t field) const override { return rows_.at(current_).at(field); }

private:
    std::vector<std::vector<db::Variant>> rows_;
    std::size_t current_ = 0;
};

// An open dataset of the data layer, read through its cursor (which the report moves).
// Exact numerics become Decimal fields, the other floating fields Float. Raises
// ReportError for a dataset that is not open.
class DataSetSource : public DataSource {
public:
    explicit DataSetSource(db::DataSet& dataSet);

    std::size_t RowCount() const override;
    void Seek(std::size_t row) override;
    const db::Variant& Value(std::size_t field) const override;

private:
    db::DataSet& dataSet_;
};

} // namespace report

#pragma once
// Components owned by a data module, and the in-memory row set that queries and client
// datasets share: field definitions, all fetched rows and a cursor over them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Variant.h"

namespace db {

class DataModule;

// Something a data module owns: a name and the busy mark (Tag 1 = "in use").
class Component {
public:
    Component(DataModule* owner, std::string name);
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    const std::string& Name() const { return name_; }
    DataModule* Owner() const { return owner_; }

    int Tag = 0;

private:
    DataModule* owner_;
    std::string name_;
};

// Owner of named components; modules walk their components to wire connections.
class DataModule {
public:
    explicit DataModule(std::string name) : name_(std::move(name)) {}
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    virtual ~DataModule() = default;

    const std::string& Name() const { return name_; }
    // In creation order.
    const std::vector<Component*>& Components() const { return components_; }

private:
    friend class Component;
    std::string name_;
    std::vector<Component*> components_;
};

enum class FieldType {
    Unknown,
    SmallInt,
    Integer,
    LargeInt,
    Float,      // FLOAT, DOUBLE PRECISION, and NUMERIC and DECIMAL with decimal places
    String,     // CHAR (trailing blanks removed) and VARCHAR
    Memo,       // text BLOB
    Blob,       // binary BLOB, bytes as they are
    Date,
    Time,
    DateTime,
    Boolean,
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Unknown;
    int size = 0;          // characters of a text column, 0 otherwise
    int scale = 0;         // decimal places of an exact numeric (NUMERIC, DECIMAL)
    bool exact = false;    // NUMERIC or DECIMAL (also without decimal places), not floating point
    bool required = false; // NOT NULL
};

class DataSet;

// One column of a dataset, read (and, in a client dataset being edited, written) at the
// current row. Field objects live as long as the dataset stays open.
class Field {
public:
    const std::string& FieldName() const { return def().name; }
    FieldType DataType() const { return def().type; }
    int Size() const { return def().size; }
    bool Required() const { return def().required; }

    const Variant& Value() const;
    bool IsNull() const { return Value().IsNull(); }
    // Null reads as the empty text, 0, 0.0, false and day 0.
    std::string AsString() const;
    int AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    platform::TDateTime AsDateTime() const;

    // Only while the client dataset is in edit or insert state.
    void SetValue(Variant value);
    void SetAsString(std::string text) { SetValue(Variant(std::move(text))); }
    void SetAsInteger(std::int64_t number) { SetValue(Variant(static_cast<long long>(number))); }
    void SetAsFloat(double number) { SetValue(Variant(number)); }
    void SetAsBoolean(bool flag) { SetValue(Variant(flag)); }
    void SetAsDateTime(platform::TDateTime moment) { SetValue(Variant(moment)); }
    void Clear() { SetValue(Variant()); }

private:
    friend class DataSet;
    Field(DataSet* dataSet, std::size_t index) : dataSet_(dataSet), index_(index) {}
    const FieldDef& def() const;

    DataSet* dataSet_;
    std::size_t index_;
};

// All rows of a result held in memory with a cursor, navigable both ways.
class DataSet : public Component {
public:
    bool Active() const { return active_; }
    virtual void Close();

    std::size_t FieldCount() const { return defs_.size(); }
    Field& Fields(std::size_t index);
    // Names match without regard to case; FieldByName raises DatabaseError when absent.
    Field& FieldByName(std::string_view name);
    Field* FindField(std::string_view name);
    const std::vector<FieldDef>& FieldDefs() const { return defs_; }

    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    void First();
    void Next();
    void Prior();
    void Last();
    // 1-based position of the current row, 0 when empty.
    int RecNo() const;

protected:
    using Component::Component;
    using Row = std::vector<Variant>;

    // Replaces the rows and columns and puts the cursor on the first row.
    void Load(std::vector<FieldDef> defs, std::vector<Row> rows);
    // Current row, or nullptr when there is none.
    virtual const Row* CurrentRow() const;
    virtual void WriteField(std::size_t index, Variant value);
    // Index of the current row among the visible rows.
    std::size_t cursor_ = 0;
    std::vector<Row>& Rows() { return rows_; }
    const std::vector<Row>& Rows() const { return rows_; }
    void SetCursor(std::size_t index);

private:
    friend class Field;
    friend class ClientDataSet;  // takes over its provider's rows
    std::vector<FieldDef> defs_;
    std::vector<Row> rows_;
    std::vector<std::unique_ptr<Field>> fields_;
    bool active_ = false;
    bool eof_ = true;
    bool bof_ = true;
};

} // namespace db

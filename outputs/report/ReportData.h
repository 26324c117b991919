#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/MemTable.h"

namespace kv::report {

// What a template sees of a table: rows read by index, fields looked up by name without regard
// to letter case. The report never moves a table's cursor, so a grid bound to the same table
// keeps its position while a report is prepared.
class DataSource {
  public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    // -1 when there is no such field.
    virtual int fieldIndex(std::string_view name) const = 0;
    virtual core::FieldType fieldType(int field) const = 0;
    virtual core::FieldValue cell(int row, int field) const = 0;
};

// A MemTable seen by a report.
class MemTableSource final : public DataSource {
  public:
    explicit MemTableSource(const core::MemTable& table) : m_table(table) {}
    int rowCount() const override { return m_table.recordCount(); }
    int fieldIndex(std::string_view name) const override { return m_table.fieldIndex(name); }
    core::FieldType fieldType(int field) const override { return m_table.field(field).type; }
    core::FieldValue cell(int row, int field) const override { return m_table.cell(row, field); }
    const core::MemTable& table() const { return m_table; }

  private:
    const core::MemTable& m_table;
};

// A plain table of rows for tests, benchmarks and tables the report module fills itself.
class RowTable final : public DataSource {
  public:
    RowTable() = default;
    explicit RowTable(std::vector<core::FieldDef> fields) : m_fields(std::move(fields)) {}

    void setFields(std::vector<core::FieldDef> fields) {
        m_fields = std::move(fields);
        m_rows.clear();
    }
    const std::vector<core::FieldDef>& fields() const { return m_fields; }
    void clear() { m_rows.clear(); }
    void reserve(std::size_t rows) { m_rows.reserve(rows); }
    // Missing trailing values are null.
    void addRow(std::vector<core::FieldValue> values) {
        values.resize(m_fields.size());
        m_rows.push_back(std::move(values));
    }

    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    int fieldIndex(std::string_view name) const override;
    core::FieldType fieldType(int field) const override { return m_fields.at(field).type; }
    core::FieldValue cell(int row, int field) const override { return m_rows.at(row).at(field); }

  private:
    std::vector<core::FieldDef> m_fields;
    std::vector<std::vector<core::FieldValue>> m_rows;
};

// ASCII case-blind equality, as the data set and field names of templates are compared.
bool sameName(std::string_view a, std::string_view b);

}  // namespace kv::report

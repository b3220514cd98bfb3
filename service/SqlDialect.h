#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Service {

// The service writes its statements in SQLite's dialect; these turn them into PostgreSQL's, so the
// differences stay in one place instead of in every statement.
namespace SqlDialect {

// Every column of a table, in order (for "INSERT OR REPLACE", which resets the columns it does not name).
using Columns = std::function<std::vector<std::string>(const std::string& table)>;

// A statement: "?" placeholders become "$1".., "INSERT OR IGNORE" and "INSERT OR REPLACE" become
// upserts on the table's primary key, "x=? COLLATE NOCASE" compares lower-cased.
std::string toPostgres(const std::string& sql, const Columns& columns);

// A schema step: 64-bit integers, serial ids, double precision.
std::string schemaToPostgres(const std::string& sql);

// The primary key columns of the service's tables, comma-separated.
std::string primaryKey(const std::string& table);

}  // namespace SqlDialect

}  // namespace Service

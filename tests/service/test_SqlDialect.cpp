/*
 * Checks how SQLite statements and schema steps are turned into PostgreSQL ones. Placeholders
 * become numbered, conflict clauses are rewritten, NOCASE comparisons become lower() on both
 * sides, and column types widen. toPostgres is given a column lookup for each table, which it uses
 * when rewriting a REPLACE.
 */
#include <gtest/gtest.h>

#include "service/SqlDialect.h"

using Service::SqlDialect::schemaToPostgres;
using Service::SqlDialect::toPostgres;

TEST(SqlDialect, StatementsBecomePostgresOnes)
{
    // Column lookup handed to toPostgres; only "pushes" has columns. Its expected REPLACE resets
    // reply, the one column its INSERT leaves out. For nearby, whose lookup is empty, only the
    // named columns are set.
    const auto columns = [](const std::string& table) {
        return table == "pushes" ? std::vector<std::string>{"key", "target", "sender", "comment", "reply"}
                                 : std::vector<std::string>();
    };
    struct Case {
        const char* sqlite;
        const char* postgres;
    };
    const Case cases[] = {
        {"SELECT a FROM t WHERE b=? AND c>?", "SELECT a FROM t WHERE b=$1 AND c>$2"},
        // A question mark inside a literal is text, not a placeholder.
        {"SELECT '?' FROM t WHERE mode IN ('a?','b') AND x=?", "SELECT '?' FROM t WHERE mode IN ('a?','b') AND x=$1"},
        {"INSERT OR IGNORE INTO relay_readers(relay_token, device_id) VALUES(?,?)",
         "INSERT INTO relay_readers(relay_token, device_id) VALUES($1,$2) ON CONFLICT DO NOTHING"},
        // REPLACE starts the row over: columns it does not name go back to their defaults.
        {"INSERT OR REPLACE INTO pushes(key, target, sender, comment) VALUES(?,?,?,?)",
         "INSERT INTO pushes(key, target, sender, comment) VALUES($1,$2,$3,$4) ON CONFLICT (key, target) DO UPDATE SET "
         "sender=EXCLUDED.sender, comment=EXCLUDED.comment, reply=DEFAULT"},
        {"INSERT OR REPLACE INTO nearby(device_id, expires) VALUES(?,?)",
         "INSERT INTO nearby(device_id, expires) VALUES($1,$2) ON CONFLICT (device_id) DO UPDATE SET "
         "expires=EXCLUDED.expires"},
        {"SELECT 1 FROM users WHERE user_id=? COLLATE NOCASE", "SELECT 1 FROM users WHERE lower(user_id)=lower($1)"},
    };
    // Streaming c.sqlite names the failing case in the report.
    for (const Case& c : cases)
        EXPECT_EQ(toPostgres(c.sqlite, columns), c.postgres) << c.sqlite;
}

TEST(SqlDialect, SchemaStepsTakeSixtyFourBitIntegersAndSerialIds)
{
    EXPECT_EQ(schemaToPostgres("CREATE TABLE e(id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER, lat REAL, n TEXT)"),
              "CREATE TABLE e(id BIGSERIAL PRIMARY KEY, at BIGINT, lat DOUBLE PRECISION, n TEXT)");
}

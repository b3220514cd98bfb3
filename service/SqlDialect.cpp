/*
 * Rewrites statements written in SQLite's dialect into PostgreSQL's, using std::regex on the
 * statement text. toPostgres first turns "COLLATE NOCASE" comparisons into lower-cased ones. It
 * then turns "INSERT OR IGNORE" into ON CONFLICT DO NOTHING, and "INSERT OR REPLACE" into an
 * upsert on the key that primaryKey names, taking the table's full column list from the caller's
 * Columns callback. numberPlaceholders runs last on every statement. schemaToPostgres only swaps
 * type names.
 */
#include "service/SqlDialect.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace Service {

namespace SqlDialect {

namespace {

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\n");
    const size_t b = s.find_last_not_of(" \t\n");
    // All-whitespace input gives an empty string; whenever a is found, b is found too.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    std::string item;
    // "key, target" gives {"key", "target"}; empty items are dropped, so an empty string gives an
    // empty vector.
    while (std::getline(in, item, ','))
        if (!trim(item).empty())
            out.push_back(trim(item));
    return out;
}

// "?" outside string literals becomes "$N".
std::string numberPlaceholders(const std::string& sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    bool quoted = false;
    int n = 0;
    for (char c : sql) {
        // Only single quotes toggle the state; a doubled '' inside a literal flips it twice and
        // leaves it as it was.
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted) {
            out += '$';
            // "a=? AND b='?' AND c=?" becomes "a=$1 AND b='?' AND c=$2".
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string primaryKey(const std::string& table)
{
    // Built once on the first call; a table not listed gives an empty string.
    static const std::map<std::string, std::string> keys = {
        {"users", "user_id"},
        {"devices", "device_id"},
        {"tokens", "token"},
        {"keys", "key"},
        {"pushes", "key, target"},
        {"nearby", "device_id"},
        {"partner_auth", "authz_key"},
        {"partner_users", "uid"},
        {"relay_writers", "relay_token"},
        {"partner_tokens", "token"},
        {"relay_readers", "relay_token, device_id"},
        {"settings", "name"},
        {"transfer_sessions", "key"},
    };
    const auto it = keys.find(table);
    return it == keys.end() ? std::string() : it->second;
}

std::string toPostgres(const std::string& sql, const Columns& columns)
{
    std::string s = sql;
    static const std::regex nocase(R"((\w+)\s*=\s*\?\s+COLLATE\s+NOCASE)", std::regex::icase);
    // The find skips the regex for most statements; "name = ? COLLATE NOCASE" becomes
    // "lower(name)=lower(?)".
    if (s.find("COLLATE") != std::string::npos)
        s = std::regex_replace(s, nocase, "lower($1)=lower(?)");
    static const std::regex ignore(R"(^\s*INSERT\s+OR\s+IGNORE\s+INTO\s)", std::regex::icase);
    static const std::regex replace(R"(^\s*INSERT\s+OR\s+REPLACE\s+INTO\s+(\w+)\s*\(([^)]*)\))", std::regex::icase);
    std::smatch m;
    // Both patterns are anchored at the start, and at most one rewrite applies.
    if (std::regex_search(s, m, ignore)) {
        // The match runs through the whitespace after INTO, so the remainder starts at the table
        // name.
        s = "INSERT INTO " + s.substr(static_cast<size_t>(m.length(0))) + " ON CONFLICT DO NOTHING";
    } else if (std::regex_search(s, m, replace)) {
        const std::string table = m[1];
        const std::vector<std::string> named = splitNames(m[2]);
        const std::string key = primaryKey(table);
        const std::vector<std::string> keyColumns = splitNames(key);
        // Without a callback, or when it knows no columns, only the named columns are updated, so
        // unnamed ones keep their old values instead of their defaults.
        std::vector<std::string> all = columns ? columns(table) : std::vector<std::string>();
        if (all.empty())
            all = named;
        const std::set<std::string> listed(named.begin(), named.end());
        const std::set<std::string> keySet(keyColumns.begin(), keyColumns.end());
        std::string set;
        for (const std::string& c : all) {
            if (keySet.count(c))
                continue;
            if (!set.empty())
                set += ", ";
            // A replaced row starts over: what the statement does not name takes its default again.
            set += c + (listed.count(c) ? "=EXCLUDED." + c : "=DEFAULT");
        }
        // m.position(1) is where the table name starts. "INSERT OR REPLACE INTO settings(name,
        // value) VALUES(?, ?)" with columns {name, value} becomes "INSERT INTO settings(name,
        // value) VALUES($1, $2) ON CONFLICT (name) DO UPDATE SET value=EXCLUDED.value".
        s = "INSERT INTO " + s.substr(static_cast<size_t>(m.position(1))) + " ON CONFLICT (" + key + ") " +
            (set.empty() ? "DO NOTHING" : "DO UPDATE SET " + set);
    }
    return numberPlaceholders(s);
}

std::string schemaToPostgres(const std::string& sql)
{
    // The serial pattern must run first: the INTEGER pass would otherwise turn it into BIGINT and
    // it would no longer match.
    static const std::regex serial(R"(\bINTEGER\s+PRIMARY\s+KEY\s+AUTOINCREMENT\b)", std::regex::icase);
    static const std::regex integer(R"(\bINTEGER\b)", std::regex::icase);
    static const std::regex real(R"(\bREAL\b)", std::regex::icase);
    std::string s = std::regex_replace(sql, serial, "BIGSERIAL PRIMARY KEY");
    s = std::regex_replace(s, integer, "BIGINT");
    return std::regex_replace(s, real, "DOUBLE PRECISION");
}

}  // namespace SqlDialect

}  // namespace Service

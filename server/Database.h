#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <variant>

namespace quillfern::server {

enum class Dialect { SQLite, PostgreSQL };

struct DatabaseConfig {
    Dialect dialect = Dialect::SQLite;
    QString path; // SQLite file
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString name;
};

// "sqlite:PATH" or "postgresql://USER[:PASSWORD]@HOST[:PORT]/DB".
std::variant<DatabaseConfig, QString> parseDatabaseURL(const QString &url);

// Opens one connection per worker thread on first use (a Qt SQL connection belongs to the thread that made
// it) and configures it: SQLite in WAL mode with synchronous=FULL, so an answered write is on disk.
class Database {
public:
    explicit Database(DatabaseConfig config);

    Dialect dialect() const { return m_config.dialect; }
    // This thread's open connection, or an invalid one when the database cannot be reached.
    QSqlDatabase connection();
    // Creates or upgrades the schema; the reason when it cannot.
    std::optional<QString> migrate();

private:
    DatabaseConfig m_config;
    QString m_connectionPrefix;
};

// Qt binds a null QString as SQL NULL; every text column here is NOT NULL, so text is always bound as text.
QVariant bindable(const QVariant &value);

// A prepared statement with positional parameters, executed at once. ok() and error() tell how it went.
class Statement {
public:
    Statement(QSqlDatabase database, const QString &sql, std::initializer_list<QVariant> values = {});

    bool ok() const { return m_ok; }
    QString error() const;
    bool next() { return m_ok && m_query.next(); }
    QVariant value(int column) const { return m_query.value(column); }
    QString text(int column) const { return m_query.value(column).toString(); }
    double number(int column) const { return m_query.value(column).toDouble(); }
    qint64 integer(int column) const { return m_query.value(column).toLongLong(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }

private:
    QSqlQuery m_query;
    bool m_ok = false;
};

// One write transaction: IMMEDIATE on SQLite, so writers queue at the start instead of failing at commit.
// Rolled back unless commit() succeeds.
class WriteTransaction {
public:
    explicit WriteTransaction(Database &database);
    ~WriteTransaction();

    bool begun() const { return m_begun; }
    QSqlDatabase connection() const { return m_connection; }
    bool commit();

private:
    QSqlDatabase m_connection;
    bool m_begun = false;
    bool m_done = false;
};

} // namespace quillfern::server

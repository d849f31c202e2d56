#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>

struct pg_conn;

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
    ~Database();

    Dialect dialect() const { return m_config.dialect; }
    // This thread's open connection, or an invalid one when the database cannot be reached. On PostgreSQL a
    // connection the server has closed (a restart, say) is opened again here when nothing on this thread is
    // using it, before any statement finds out the hard way.
    QSqlDatabase connection();
    // Creates or upgrades the schema; the reason when it cannot.
    std::optional<QString> migrate();
    // SQLite only: copies committed pages back from the WAL on a background thread several times a second, so
    // that the commit which finishes a checkpoint (once the WAL passes 1000 pages) finds little left to copy.
    void startCheckpointer();

    // Writers of this process queue here in turn; SQLite's own busy wait sleeps in growing steps, which
    // turns a short queue into long, uneven delays.
    std::mutex &writerLock() { return m_writerLock; }

private:
    DatabaseConfig m_config;
    QString m_connectionPrefix;
    std::mutex m_writerLock;
    std::thread m_checkpointer;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_stopping = false;
};

// The client handle under a QPSQL connection, for what the driver does not offer; null on SQLite.
pg_conn *postgresHandle(const QSqlDatabase &connection);
// True when PostgreSQL has closed this connection: the driver itself only notices once a statement fails.
// Always false on SQLite.
bool connectionLost(const QSqlDatabase &connection);
// Opens a lost connection again, forgetting every statement prepared on it, but only while nothing on this
// thread is using it (no live Statement, no open WriteTransaction); true when it is open again.
bool reopenLost(QSqlDatabase connection);
// The names PostgresStatement has prepared on this connection; forgotten when it is opened again.
std::set<std::string> &preparedStatementNames(const QSqlDatabase &connection);

// Qt binds a null QString as SQL NULL; every text column here is NOT NULL, so text is always bound as text.
// SQLite takes a leading U+FEFF or U+FFFE of the UTF-16 text Qt binds for a byte order mark, dropping it or
// reading the rest byte-swapped; on SQLite such text goes with a mark of its own in front, which SQLite eats.
QVariant bindable(const QVariant &value, bool sqlite);

struct ConnectionUse;

// A prepared statement with positional parameters, executed at once. ok() and error() tell how it went.
// A read outside a transaction that finds its PostgreSQL connection lost runs once more on a new one.
class Statement {
public:
    Statement(QSqlDatabase database, const QString &sql, std::initializer_list<QVariant> values = {});
    Statement(QSqlDatabase database, const QString &sql, const QVariantList &values);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_ok; }
    QString error() const;
    bool next() { return m_ok && m_query->next(); }
    QVariant value(int column) const { return m_query->value(column); }
    // On PostgreSQL, a leading U+FEFF is kept: QPSQL decodes with QString::fromUtf8, which drops it as a BOM.
    QString text(int column) const;
    double number(int column) const { return m_query->value(column).toDouble(); }
    qint64 integer(int column) const { return m_query->value(column).toLongLong(); }
    int rowsAffected() const { return m_query->numRowsAffected(); }

private:
    template <class Values>
    void run(QSqlDatabase &database, const QString &sql, const Values &values);
    template <class Values>
    void execute(QSqlDatabase &database, const QString &sql, const Values &values);
    void release();

    // Prepared once per connection and reused: PostgreSQL would otherwise prepare and deallocate a server-side
    // statement on every call.
    QSqlQuery *m_query = nullptr;
    std::optional<QSqlQuery> m_own; // when the cached one is busy in an enclosing statement
    bool *m_busy = nullptr;
    ConnectionUse *m_use = nullptr;
    bool m_ok = false;
};

// One write transaction: IMMEDIATE on SQLite, so writers queue at the start instead of failing at commit.
// Rolled back unless commit() succeeds. A BEGIN that finds its PostgreSQL connection lost is sent again on
// a new one, since nothing was done yet.
class WriteTransaction {
public:
    explicit WriteTransaction(Database &database);
    ~WriteTransaction();

    bool begun() const { return m_begun; }
    QSqlDatabase connection() const { return m_connection; }
    // After a failed statement: whether it failed because PostgreSQL closed the connection, in which case
    // nothing of this transaction can have been committed.
    bool connectionLost() const { return server::connectionLost(m_connection); }
    bool commit();

private:
    void end();

    std::unique_lock<std::mutex> m_writer;
    QSqlDatabase m_connection;
    ConnectionUse *m_use = nullptr;
    bool m_begun = false;
    bool m_done = false;
};

} // namespace quillfern::server

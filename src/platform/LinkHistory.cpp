#include "platform/LinkHistory.h"

#include "platform/FileName.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The layout of the database this program writes; a newer one is left alone.
constexpr int schemaVersion = 1;

const char* const schema = "CREATE TABLE IF NOT EXISTS links("
                           " link TEXT PRIMARY KEY NOT NULL,"
                           " last_checked INTEGER NOT NULL,"
                           " last_alive INTEGER NOT NULL DEFAULT 0,"
                           " failing_since INTEGER NOT NULL DEFAULT 0,"
                           " failed_runs INTEGER NOT NULL DEFAULT 0,"
                           " moved_to TEXT) WITHOUT ROWID;"
                           "CREATE TABLE IF NOT EXISTS settings("
                           " name TEXT PRIMARY KEY NOT NULL,"
                           " value TEXT NOT NULL) WITHOUT ROWID;";

// Text for a statement: valid as long as the array lives, through the statement's step.
void bind(sqlite3_stmt* statement, int index, const QByteArray& utf8)
{
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

// SQLite takes a file's name in UTF-8 on Windows; elsewhere it hands the bytes to the system
// as they are.
QByteArray sqliteName(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString textAt(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

} // namespace

SqliteLinkHistory::SqliteLinkHistory(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs)
{
}

SqliteLinkHistory::~SqliteLinkHistory()
{
    close();
}

void SqliteLinkHistory::close()
{
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_write);
    m_find = nullptr;
    m_write = nullptr;
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString SqliteLinkHistory::lastError() const
{
    if (!m_db)
        return QStringLiteral("out of memory");
    QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (sqlite3_errcode(m_db) != SQLITE_CANTOPEN)
        return text;
    // "unable to open database file" alone does not say why, and the system's last error is
    // that of whatever SQLite tried last. A database yet to be made: what making a file there
    // meets.
    if (!QFileInfo::exists(m_path)) {
        QTemporaryFile probe(QFileInfo(m_path).absolutePath() + QStringLiteral("/.history-XXXXXX"));
        if (!probe.open())
            return text + QStringLiteral(" (%1)").arg(probe.errorString());
    }
    if (const int error = sqlite3_system_errno(m_db); error != 0)
        text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    return text;
}

Result<void> SqliteLinkHistory::open()
{
    return connect(true);
}

Result<void> SqliteLinkHistory::connect(bool create)
{
    if (m_db)
        return {};
    if (!create && !QFileInfo(m_path).isFile())
        return {};
    if (create) {
        const QString folder = QFileInfo(m_path).absolutePath();
        std::error_code error;
        std::filesystem::create_directories(FileName::systemPath(folder), error);
        if (error)
            return Unexpected{QStringLiteral("the folder %1 cannot be made: %2")
                                  .arg(folder, QString::fromLocal8Bit(error.message()))};
    }
    // One thread uses a connection: SQLite need not lock it for every call.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    const int opened = sqlite3_open_v2(sqliteName(m_path).constData(), &m_db, flags, nullptr);
    const auto failed = [this] {
        QString error = lastError();
        close();
        return Unexpected{error};
    };
    if (opened != SQLITE_OK)
        return failed();
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // Readers never wait for a writer, and a commit needs no sync of its own: a crash loses at
    // most the last commits, never the database.
    if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return failed();
    // The log is cut back after it was copied into the database, so that it does not keep the
    // size of the largest run.
    sqlite3_exec(m_db, "PRAGMA journal_size_limit=4194304;", nullptr, nullptr, nullptr);
    int version = -1;
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA user_version;", -1, &read, nullptr) == SQLITE_OK &&
        sqlite3_step(read) == SQLITE_ROW)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    if (version < 0)
        return failed();
    if (version > schemaVersion) {
        close();
        return Unexpected{QStringLiteral("it was written by a newer version of the program")};
    }
    if (version < schemaVersion) {
        const QByteArray make = QByteArray("BEGIN IMMEDIATE;") + schema +
                                "PRAGMA user_version=" + QByteArray::number(schemaVersion) +
                                ";COMMIT;";
        if (sqlite3_exec(m_db, make.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            QString error = lastError();
            sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
            close();
            return Unexpected{error};
        }
    }
    return {};
}

Result<sqlite3_stmt*> SqliteLinkHistory::statement(sqlite3_stmt*& kept, const char* sql)
{
    if (!kept &&
        sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept, nullptr) != SQLITE_OK) {
        kept = nullptr;
        return Unexpected{lastError()};
    }
    return kept;
}

Result<std::optional<LinkHistory::Record>> SqliteLinkHistory::find(const QString& link)
{
    if (!m_db) {
        if (Result<void> connected = connect(true); !connected)
            return Unexpected{std::move(connected).error()};
    }
    const Result<sqlite3_stmt*> prepared =
        statement(m_find, "SELECT last_checked, last_alive, failing_since, failed_runs,"
                          " moved_to FROM links WHERE link = ?1");
    if (!prepared)
        return Unexpected{prepared.error()};
    sqlite3_stmt* query = *prepared;
    const QByteArray key = link.toUtf8();
    bind(query, 1, key);
    const int step = sqlite3_step(query);
    if (step != SQLITE_ROW && step != SQLITE_DONE) {
        QString error = lastError();
        sqlite3_reset(query);
        return Unexpected{error};
    }
    std::optional<Record> found;
    if (step == SQLITE_ROW) {
        Record& record = found.emplace();
        record.lastChecked = sqlite3_column_int64(query, 0);
        record.lastAlive = sqlite3_column_int64(query, 1);
        record.failingSince = sqlite3_column_int64(query, 2);
        record.failedRuns = sqlite3_column_int(query, 3);
        record.movedTo = textAt(query, 4);
    }
    sqlite3_reset(query);
    return found;
}

Result<void> SqliteLinkHistory::write(const std::vector<Entry>& entries)
{
    if (entries.empty())
        return {};
    if (!m_db) {
        if (Result<void> connected = connect(true); !connected)
            return connected;
    }
    const Result<sqlite3_stmt*> prepared = statement(
        m_write,
        "INSERT INTO links(link, last_checked, last_alive, failing_since, failed_runs, moved_to)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(link) DO UPDATE SET"
        " last_checked = excluded.last_checked, last_alive = excluded.last_alive,"
        " failing_since = excluded.failing_since, failed_runs = excluded.failed_runs,"
        " moved_to = excluded.moved_to");
    if (!prepared)
        return Unexpected{prepared.error()};
    sqlite3_stmt* upsert = *prepared;
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Unexpected{lastError()};
    Result<void> written;
    for (const Entry& entry : entries) {
        const QByteArray link = entry.link.toUtf8();
        const QByteArray movedTo = entry.record.movedTo.toUtf8();
        bind(upsert, 1, link);
        sqlite3_bind_int64(upsert, 2, entry.record.lastChecked);
        sqlite3_bind_int64(upsert, 3, entry.record.lastAlive);
        sqlite3_bind_int64(upsert, 4, entry.record.failingSince);
        sqlite3_bind_int(upsert, 5, entry.record.failedRuns);
        if (movedTo.isEmpty())
            sqlite3_bind_null(upsert, 6);
        else
            bind(upsert, 6, movedTo);
        const int step = sqlite3_step(upsert);
        sqlite3_reset(upsert);
        if (step != SQLITE_DONE) {
            written = Unexpected{lastError()};
            break;
        }
    }
    if (written && sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        written = Unexpected{lastError()};
    if (!written)
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return written;
}

std::unique_ptr<LinkHistory> SqliteLinkHistory::connection() const
{
    return std::make_unique<SqliteLinkHistory>(m_path, m_busyTimeoutMs);
}

std::optional<QString> SqliteLinkHistory::setting(const QString& name)
{
    if (!m_db && (!connect(false) || !m_db))
        return std::nullopt;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT value FROM settings WHERE name = ?1", -1, &query,
                           nullptr) != SQLITE_OK)
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    bind(query, 1, key);
    std::optional<QString> value;
    if (sqlite3_step(query) == SQLITE_ROW)
        value = textAt(query, 0);
    sqlite3_finalize(query);
    return value;
}

Result<void> SqliteLinkHistory::setSetting(const QString& name, const QString& value)
{
    if (!m_db) {
        if (Result<void> connected = connect(true); !connected)
            return connected;
    }
    sqlite3_stmt* upsert = nullptr;
    if (sqlite3_prepare_v2(m_db,
                           "INSERT INTO settings(name, value) VALUES(?1, ?2)"
                           " ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                           -1, &upsert, nullptr) != SQLITE_OK)
        return Unexpected{lastError()};
    const QByteArray key = name.toUtf8();
    const QByteArray text = value.toUtf8();
    bind(upsert, 1, key);
    bind(upsert, 2, text);
    const int step = sqlite3_step(upsert);
    Result<void> kept = step == SQLITE_DONE ? Result<void>() : Unexpected{lastError()};
    sqlite3_finalize(upsert);
    return kept;
}

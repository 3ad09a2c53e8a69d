#pragma once

#include "Result.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What the program remembers of links from one run to the next, by link, for every catalogue
// alike: when each was last checked and last found alive, since when and for how many runs it
// has failed, and where it moved. Plain values in and out; what a run makes of them is the
// link checker's business. Times are milliseconds since the epoch (UTC), 0 for never.
class LinkHistory
{
public:
    struct Record
    {
        qint64 lastChecked = 0;
        qint64 lastAlive = 0;
        // The first of the failures in a row; 0 while the link answers.
        qint64 failingSince = 0;
        // Runs in a row in which the link failed.
        int failedRuns = 0;
        // Where the link was last found moved for good; empty when it was not.
        QString movedTo;

        friend bool operator==(const Record&, const Record&) = default;
    };

    struct Entry
    {
        QString link;
        Record record;
    };

    virtual ~LinkHistory() = default;

    // Where the history is kept, as the user is told it.
    virtual QString location() const = 0;
    // Makes the history ready for reading and writing; the error text when it cannot be (a
    // folder that cannot be made, a file that is no history, a database that is locked).
    // Tried again at every call while it failed.
    virtual Result<void> open() = 0;
    // The link's record, nothing when it has none; why none could be read otherwise.
    virtual Result<std::optional<Record>> find(const QString& link) = 0;
    // Keeps the entries' records in place of those the links had, all of them or, on an
    // error, none.
    virtual Result<void> write(const std::vector<Entry>& entries) = 0;
    // Another connection to the same history, for another thread: each connection is used by
    // one thread at a time.
    virtual std::unique_ptr<LinkHistory> connection() const = 0;

    // A setting kept with the history, by name: nothing when it was never set or there is no
    // history yet (reading makes none).
    virtual std::optional<QString> setting(const QString& name) = 0;
    virtual Result<void> setSetting(const QString& name, const QString& value) = 0;
};

// The history in one SQLite database: write-ahead logging, so that the window and zlmr can
// read and write it at the same time, each waiting at most a while for the other's write.
class SqliteLinkHistory final : public LinkHistory
{
public:
    // The database's name in its folder.
    static QString fileName() { return QStringLiteral("history.sqlite"); }

    // path: the database file, made (and its folder) at the first open(). busyTimeoutMs: how
    // long a write waits for another program's write before it fails.
    explicit SqliteLinkHistory(QString path, int busyTimeoutMs = 2'000);
    ~SqliteLinkHistory() override;
    SqliteLinkHistory(const SqliteLinkHistory&) = delete;
    SqliteLinkHistory& operator=(const SqliteLinkHistory&) = delete;

    QString location() const override { return m_path; }
    Result<void> open() override;
    Result<std::optional<Record>> find(const QString& link) override;
    Result<void> write(const std::vector<Entry>& entries) override;
    std::unique_ptr<LinkHistory> connection() const override;
    std::optional<QString> setting(const QString& name) override;
    Result<void> setSetting(const QString& name, const QString& value) override;

private:
    // create: make the database when there is none yet. Without it, no database is no error:
    // the connection is then still closed.
    Result<void> connect(bool create);
    void close();
    // The database's own words for its last error.
    QString lastError() const;
    // A statement prepared once and kept in kept.
    Result<sqlite3_stmt*> statement(sqlite3_stmt*& kept, const char* sql);

    QString m_path;
    int m_busyTimeoutMs;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_find = nullptr;
    sqlite3_stmt* m_write = nullptr;
};

// Saves through the disk layer on the system the test runs on, with the system's own files:
// the new content replaces the old one whole, a second name or a symlink keeps leading to the
// saved file, a save that fails or is given up on leaves the old file byte for byte, and what
// saves cut short left behind is put back or cleared away.
#include "catalogue/CatalogueFile.h"
#include "platform/Disk.h"
#include "platform/SaveCopy.h"
#include "support/FileLinks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_Disk : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void saveReplacesTheFileWhole_data();
    void saveReplacesTheFileWhole();
    void symlinkLeadsToTheSavedFile();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveGivenUpOnKeepsTheOldFile_data();
    void saveGivenUpOnKeepsTheOldFile();
    void saveCutShortIsPutBackAtStart();
    void leftoversGoOnceNothingHoldsThem();
    void plainFilesOnly();

private:
    QString path(const QString& name) const { return m_folder->filePath(name); }
    QByteArray read(const QString& name) const;
    bool write(const QString& name, const QByteArray& bytes) const;
    QStringList names() const;

    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

const QByteArray oldContent = "Old\r\nhttp://a.example.com/\r\nA\r\nhttp://b.example.com/\r\nB\r\n";

QByteArray newContent(int entries)
{
    QByteArray bytes = "New\r\n";
    for (int i = 0; i < entries; ++i)
        bytes += "http://new.example.com/" + QByteArray::number(i) + "\r\nNew\r\n";
    return bytes;
}

CatalogueFile::WriteOptions options(const QString& spare = QString())
{
    CatalogueFile::WriteOptions how;
    how.spareFolder = spare;
    return how;
}

} // namespace

void tst_Disk::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

QByteArray tst_Disk::read(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("(missing)");
    return file.readAll();
}

bool tst_Disk::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList tst_Disk::names() const
{
    return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void tst_Disk::saveReplacesTheFileWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<bool>("existing");
    QTest::newRow("a plain file: a new one in its place") << "link.zlmr" << 3000 << false << true;
    QTest::newRow("a shorter content: no old tail") << "link.zlmr" << 0 << false << true;
    QTest::newRow("no file yet") << "link.zlmr" << 3 << false << false;
    // Named as the system names it, whatever code page it was made in.
    QTest::newRow("a Cyrillic name") << QStringLiteral("Сайты.zlmr") << 3 << false << true;
    QTest::newRow("a second hard link: written in place, both names see it")
        << "link.zlmr" << 3000 << true << true;
    QTest::newRow("a second hard link, a shorter content: no old tail")
        << "link.zlmr" << 0 << true << true;
}

void tst_Disk::saveReplacesTheFileWhole()
{
    QFETCH(QString, name);
    QFETCH(int, entries);
    QFETCH(bool, hardLink);
    QFETCH(bool, existing);

    if (existing)
        QVERIFY(write(name, oldContent));
    QTemporaryDir elsewhere;
    const QString second = elsewhere.filePath(QStringLiteral("second.zlmr"));
    if (hardLink) {
        QVERIFY(FileLinks::hardLink(path(name), second));
        QCOMPARE(FileLinks::linkCount(path(name)), 2);
    }
    const QString before = FileLinks::identity(path(name));
    const QStringList files = existing ? names() : QStringList{name};

    const QByteArray saved = newContent(entries);
    const auto written = CatalogueFile::write(path(name), saved, options());
    QVERIFY2(written, qPrintable(written ? QString() : written.error().text));
    QCOMPARE(read(name), saved);
    QCOMPARE(written->size, qint64(saved.size()));
    QCOMPARE(Disk::status(path(name)).size, qint64(saved.size()));
    // A second name keeps naming the one file: it is written into, not replaced.
    if (existing)
        QCOMPARE(FileLinks::identity(path(name)) == before, hardLink);
    if (hardLink) {
        QFile other(second);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), saved);
        QCOMPARE(FileLinks::linkCount(path(name)), 2);
    }
    // Nothing of the save is left beside it.
    QCOMPARE(names(), files);
    QCOMPARE(Disk::files(m_folder->path()).value_or(QStringList()), files);
}

void tst_Disk::symlinkLeadsToTheSavedFile()
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("sites.zlmr"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(oldContent), oldContent.size());
    }
    QString why;
    if (!FileLinks::symlink(target, path("link.zlmr"), why))
        QSKIP(qPrintable(why));

    const QByteArray saved = newContent(12);
    const auto written = CatalogueFile::write(path("link.zlmr"), saved, options());
    QVERIFY2(written, qPrintable(written ? QString() : written.error().text));
    QVERIFY(FileLinks::isLink(path("link.zlmr")));
    QVERIFY(Disk::sameFile(path("link.zlmr"), target));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), saved);
    QCOMPARE(read("link.zlmr"), saved);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"sites.zlmr"});
    QCOMPARE(names(), QStringList{"link.zlmr"});
}

// What refuses a save on this system: the old file stays byte for byte, nothing of the save
// is left, and the message says why in the system's words.
void tst_Disk::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
#ifdef Q_OS_WIN
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "it is a folder, not a file";
    // Windows' own words for each.
    QTest::newRow("a read-only file") << "read-only"
                                      << "denied";
    QTest::newRow("another program holds the file, sharing it with nobody") << "held"
                                                                            << "Sharing violation";
#else
    QTest::newRow("a folder in the file's place") << "folder"
                                                  << "Is a directory";
#endif
}

void tst_Disk::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);

    std::unique_ptr<FileLinks::Held> held;
    if (kind == "folder") {
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("link.zlmr")));
    } else {
        QVERIFY(write("link.zlmr", oldContent));
        if (kind == "read-only")
            QVERIFY(QFile::setPermissions(path("link.zlmr"), QFile::ReadOwner));
        else {
            held = std::make_unique<FileLinks::Held>(path("link.zlmr"));
            QVERIFY(held->holding());
        }
    }
    const QStringList files = names();

    const auto written = CatalogueFile::write(path("link.zlmr"), newContent(300), options());
    QVERIFY(!written);
    QVERIFY2(written.error().text.contains(why, Qt::CaseInsensitive),
             qPrintable(written.error().text));
    held.reset();
    if (kind == "folder") {
        QVERIFY(Disk::status(path("link.zlmr")).folder);
    } else {
        QVERIFY(QFile::setPermissions(path("link.zlmr"), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(read("link.zlmr"), oldContent);
    }
    QCOMPARE(names(), files);
}

// A save dropped after it wrote, before it finished (the source of the new content failed):
// the old file is as it was, whether it was written beside or into.
void tst_Disk::saveGivenUpOnKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("a new file beside it") << false;
    QTest::newRow("written into the old file") << true;
}

void tst_Disk::saveGivenUpOnKeepsTheOldFile()
{
    QFETCH(bool, inPlace);
    QVERIFY(write("link.zlmr", oldContent));
    const QString before = FileLinks::identity(path("link.zlmr"));
    const QStringList files = names();
    {
        Disk::Replacement::Options how;
        how.inPlace = inPlace;
        Disk::Replacement out(path("link.zlmr"), how);
        QVERIFY2(out.started(), qPrintable(out.started() ? QString() : out.started().error()));
        QCOMPARE(out.inPlace(), inPlace);
        QVERIFY(out.write(newContent(3000)));
        // Written into, the file holds the copy of its old content meanwhile, beside it.
        if (inPlace)
            QCOMPARE(names().size(), files.size() + 1);
    }
    QCOMPARE(read("link.zlmr"), oldContent);
    QCOMPARE(FileLinks::identity(path("link.zlmr")), before);
    QCOMPARE(names(), files);
}

// A program that stopped while it wrote into a catalogue left it half written, and the copy of
// its old content beside it: the next start puts the old content back, unless a save that is
// still running holds the copy.
void tst_Disk::saveCutShortIsPutBackAtStart()
{
    QVERIFY(write("link.zlmr", oldContent));
    QVERIFY(write("other.zlmr", oldContent));
    QString copy;
    QString otherCopy;
    {
        // The copy's name, as a save of this file makes it.
        Disk::Replacement::Options how;
        how.inPlace = true;
        Disk::Replacement out(path("link.zlmr"), how);
        QVERIFY(out.started());
        const QStringList copies = names().filter(QStringLiteral(".zelmora05-copy-"));
        QCOMPARE(copies.size(), 1);
        copy = path(copies.first());
    }
    // Dropped unwritten, it leaves nothing: the copy is made again by hand, as it was.
    QVERIFY(!QFileInfo::exists(copy));
    const auto copyOf = [](const QString& name, const QByteArray& content) {
        return QByteArray("zelmora05 copy 1\nsize ") + QByteArray::number(content.size()) +
               "\nfile " + name.toUtf8() + '\n' + content;
    };
    const QString identity = FileLinks::identity(path("link.zlmr"));
    QVERIFY(write(QFileInfo(copy).fileName(), copyOf("link.zlmr", oldContent)));
    QVERIFY(write("link.zlmr", "half"));
    {
        Disk::Replacement::Options how;
        how.inPlace = true;
        Disk::Replacement out(path("other.zlmr"), how);
        QVERIFY(out.started());
        const QStringList copies = names().filter(QStringLiteral(".zelmora05-copy-"));
        QCOMPARE(copies.size(), 2);
        for (const QString& name : copies)
            if (path(name) != copy)
                otherCopy = path(name);
        QVERIFY(out.write("half"));
        // This save is still running: the next start leaves its copy alone.
        const QList<SaveCopy::Recovered> recovered =
            SaveCopy::atStart({m_folder->path()}, QString());
        QCOMPARE(recovered.size(), 1);
        QCOMPARE(recovered.first().file, path("link.zlmr"));
        QVERIFY2(recovered.first().error.isEmpty(), qPrintable(recovered.first().error));
        QVERIFY(QFileInfo::exists(otherCopy));
    }
    QCOMPARE(FileLinks::identity(path("link.zlmr")), identity);
    QCOMPARE(read("link.zlmr"), oldContent);
    QCOMPARE(read("other.zlmr"), oldContent);
    QCOMPARE(names(), QStringList({"link.zlmr", "other.zlmr"}));
}

// What saves cut short left (their new files, never renamed) goes once a minute old and held
// by no save; a file of another name never does.
void tst_Disk::leftoversGoOnceNothingHoldsThem()
{
    for (const char* name : {".zelmora05-save-1f2e", ".zelmora05-save-held", ".zelmora05-save-new",
                             ".zelmora05-saved"})
        QVERIFY(write(QString::fromLatin1(name), oldContent));
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-120);
    for (const char* name : {".zelmora05-save-1f2e", ".zelmora05-save-held", ".zelmora05-saved"}) {
        QFile file(path(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(write("link.zlmr", oldContent));
    FileLinks::Held held(path(".zelmora05-save-held"));
    QVERIFY(held.holding());

    QVERIFY(CatalogueFile::write(path("link.zlmr"), newContent(2), options()));
    QCOMPARE(names(), QStringList({".zelmora05-save-held", ".zelmora05-save-new",
                                   ".zelmora05-saved", "link.zlmr"}));
    QCOMPARE(read("link.zlmr"), newContent(2));
}

// Only plain files are read as catalogues or listed as such; a name no file has is said so.
void tst_Disk::plainFilesOnly()
{
    QVERIFY(write(QStringLiteral("Сайты.zlmr"), oldContent));
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("folder.zlmr")));
    QCOMPARE(Disk::files(m_folder->path()).value_or(QStringList()),
             QStringList{QStringLiteral("Сайты.zlmr")});

    QFile file;
    QVERIFY(Disk::openRegularFile(path(QStringLiteral("Сайты.zlmr")), file));
    QCOMPARE(file.readAll(), oldContent);
    file.close();
    QFile folder;
    const Result<void> refused = Disk::openRegularFile(path("folder.zlmr"), folder);
    QVERIFY(!refused);
    QCOMPARE(refused.error(), QStringLiteral("it is a folder, not a file"));
    QVERIFY(!Disk::fileOrNothing(path("folder.zlmr")));
    QVERIFY(Disk::fileOrNothing(path("none.zlmr")));
    QFile none;
    QVERIFY(!Disk::openRegularFile(path("none.zlmr"), none));

    const Disk::Status status = Disk::status(path(QStringLiteral("Сайты.zlmr")));
    QVERIFY(status.present && status.file && !status.folder);
    QCOMPARE(status.size, qint64(oldContent.size()));
    QVERIFY(qAbs(status.modified.secsTo(QDateTime::currentDateTime())) < 600);
    QVERIFY(!Disk::status(path("none.zlmr")).present);

    QVERIFY(Disk::createNew(path("new.zlmr")));
    const auto again = Disk::createNew(path("new.zlmr"));
    QVERIFY(!again);
    QVERIFY(again.error().exists);
    QVERIFY(Disk::remove(path("new.zlmr")));
    QVERIFY(!Disk::remove(path("new.zlmr")));
}

QTEST_GUILESS_MAIN(tst_Disk)
#include "tst_disk.moc"

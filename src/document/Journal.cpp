// SPDX-License-Identifier: MIT
// The journal of a document: the events it appends as edits finish, and recovery, which reads
// them back and replays them. Over 400 lines as one unit on purpose: each event is written and
// read here side by side, so that the two halves of the journal's format cannot drift apart.

#include "document/Journal.h"

#include "document/Checksum.h"
#include "document/DocumentBasePrivate.h"

#include "undo/AttributeUndo.h"
#include "undo/LocalUndo.h"
#include "undo/MoveUndo.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/IModelObjectFactory.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/Operation.h>
#include <docmodel/QtDataStream.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSaveFile>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVarLengthArray>
#include <QtCore/QtEndian>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Keeps a log of a document's edits from which its state and undo history can be rebuilt. Observer
// calls and undo records become steps in a buffer; when the operation ends they go out as one
// checksummed frame, through a shared memory map, while a second thread calls fsync. Undo, redo,
// index, clear, clean and save are events of their own, and m_applying and m_saving hold back the
// steps they would cause. Recovery opens the base state named in the header, replays frames in
// order up to the first that fails, rewrites the journal to that point and goes on recording.
const quint32 kMagic = 0x444d4a4c; // "DMJL"
// isJournal() and recover() both ask for exactly this number, so raising it with a change of
// format makes older journals refused instead of misread.
const qint32 kVersion = 2;

// Tells which fields end the header: none for a new document, a path and its stamp for a file, or
// a whole saved image with its name and path. The numbers are stored, so they must keep their
// meaning.
enum Base : quint8 { BASE_NEW = 0, BASE_FILE = 1, BASE_BYTES = 2 };
// The first byte of each frame's payload. Replay stops at a value it does not know, so a new event
// also needs a case in recover().
enum Event : quint8 {
    EVENT_OPERATION = 1,
    EVENT_UNDO = 2,
    EVENT_REDO = 3,
    EVENT_CLEAR = 4,
    EVENT_CLEAN = 5,
    EVENT_SAVED = 6,
    EVENT_INDEX = 7
};
// Steps lie back to back inside EVENT_OPERATION without a length of their own. A reader that takes
// one byte too many or too few from a step therefore misreads the steps after it.
enum Step : quint8 {
    STEP_NAME = 1,
    STEP_COLOR = 2,
    STEP_INSERT = 3,
    STEP_REMOVE = 4,
    STEP_MOVE = 5,
    STEP_REORDER = 6,
    STEP_REFERENCES = 7,
    STEP_OBJECT = 8,
    STEP_RECORD = 9,
    STEP_TEXT = 10,
    // Has no fields. It marks an undo record that could not be written, and replay clears the
    // history at the end of that operation.
    STEP_BREAK = 11
};

// The checksum of a frame covers its payload, starting from its length: a frame of another
// length, or the zeros past the journal's end, do not match.
quint32 frameChecksum(const char *frame, qint64 size)
{
    // Eight zero bytes read as length 0 with checksum 0, but the checksum of that empty payload
    // starts from kMagic, not from 0.
    return DocModel::crc32c(quint32(size) ^ kMagic, frame + 8, size);
}

// Puts the length and checksum of the size bytes of payload after them in front.
void writeFrameHead(char *frame, qint64 size)
{
    qToBigEndian(quint32(size), frame);
    qToBigEndian(frameChecksum(frame, size), frame + 4);
}

// For an event that is joined to a whole body before the file is rewritten, as saved() does;
// append() builds its frames in place instead.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes(8 + payload.size(), Qt::Uninitialized);
    std::memcpy(bytes.data() + 8, payload.constData(), size_t(payload.size()));
    writeFrameHead(bytes.data(), payload.size());
    return bytes;
}

// Unsigned numbers of a path or a length in 7-bit groups, low group first: most take one byte.
bool readVarint(QDataStream &in, quint32 *value)
{
    quint32 result = 0;
    // Five groups of 7 bits cover 32 bits. The bytes 0xAC 0x02 give 0x2C, then 2 shifted left by
    // 7, together 44 + 256 = 300.
    for (int shift = 0; shift < 35; shift += 7) {
        quint8 byte = 0;
        in >> byte;
        if (in.status() != QDataStream::Ok)
            return false;
        result |= quint32(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    // A fifth byte that still asks for another one cannot belong to a 32-bit number, so the data
    // is damaged.
    return false;
}

// The rows from an object up to its document, bottom first, found in one walk up. Written as
// the depth, then the row at each level from the top.
struct CPath
{
    explicit CPath(const IModelObject *object)
    {
        // The document has no parent and adds no row, so its own path is empty. The third child of
        // the document's first child gives rows {2, 0}, which are written as 2, 0, 2: the depth,
        // then the rows from the top.
        for (const IModelObject *at = object; at;) {
            const IModelObject *parent = at->parentObject();
            if (!parent)
                break;
            rows.append(quint32(at->indexInParent()));
            at = parent;
        }
    }
    // At most five bytes a number.
    qint64 size() const { return 5 * (1 + qint64(rows.size())); }

    QVarLengthArray<quint32, 16> rows;
};

// A name or a text as UTF-8 behind its length plus one; 0 is a null string, which save() writes
// apart from an empty one.
bool readText(QDataStream &in, QString *text)
{
    quint32 stored = 0;
    if (!readVarint(in, &stored))
        return false;
    if (stored == 0) {
        *text = QString();
        return true;
    }
    const quint32 length = stored - 1;
    // Checked before the array is made, so that a damaged length cannot ask for more memory than
    // the journal has bytes left. The text "abc" is stored as 4 and three bytes.
    if (qint64(length) > in.device()->bytesAvailable())
        return false;
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (in.readRawData(bytes.data(), int(length)) != int(length))
        return false;
    // Empty, not null.
    *text = length == 0 ? QString(0, QChar()) : QString::fromUtf8(bytes);
    return true;
}

// Writes an event's fields straight into memory that has room: big-endian numbers, byte arrays
// as QDataStream writes them (the length, the bytes), paths and names compactly. An event is a
// few fixed fields, and a stream over a growing array cost several times the edit itself.
class CEventWriter
{
public:
    // Nothing here checks for room: the caller provides it, by the bounds that CPath::size(),
    // textSize() and stringSize() give, and afterwards reads from end() how much was used.
    explicit CEventWriter(char *at)
        : m_at(at)
    { }
    char *end() const { return m_at; }

    void u8(quint8 value) { *m_at++ = char(value); }
    void u32(quint32 value)
    {
        qToBigEndian(value, m_at);
        m_at += 4;
    }
    void i32(qint32 value) { u32(quint32(value)); }
    void varint(quint32 value)
    {
        // The low 7 bits go first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
        for (; value >= 0x80; value >>= 7)
            *m_at++ = char(quint8(value) | 0x80);
        *m_at++ = char(value);
    }
    // QDataStream's encoding of a QString: its length in bytes and its UTF-16 units, 0xffffffff
    // for a null one.
    void string(const QString &text)
    {
        if (text.isNull()) {
            u32(0xffffffffu);
            return;
        }
        u32(quint32(text.size()) * 2);
        const QChar *unit = text.constData();
        for (qsizetype i = 0; i < text.size(); ++i, m_at += 2)
            qToBigEndian(unit[i].unicode(), m_at);
    }
    // Copied unit by unit while the units are ASCII, as names and texts mostly are; else
    // written again as UTF-8.
    void text(const QString &text)
    {
        if (text.isNull()) {
            u8(0);
            return;
        }
        // Remembered because the first attempt may be thrown away. Each unit is cut to one byte
        // while seen gathers the bits of all units, so a single test after the loop tells whether
        // the cut lost anything.
        char *start = m_at;
        const qsizetype length = text.size();
        varint(quint32(length + 1));
        const ushort *unit = reinterpret_cast<const ushort *>(text.constData());
        ushort seen = 0;
        for (qsizetype i = 0; i < length; ++i) {
            m_at[i] = char(unit[i]);
            seen |= unit[i];
        }
        m_at += length;
        if (seen < 0x80)
            return;
        // The length is written again as well, since UTF-8 needs more bytes than there were units.
        // For "é" the first attempt leaves 2, 0xE9; the second leaves 3, 0xC3, 0xA9.
        m_at = start;
        const QByteArray utf8 = text.toUtf8();
        varint(quint32(utf8.size() + 1));
        raw(utf8.constData(), utf8.size());
    }
    // Room for text(): UTF-8 takes at most three bytes a UTF-16 unit.
    static qint64 textSize(const QString &text) { return 5 + 3 * qint64(text.size()); }
    void raw(const char *data, qint64 size)
    {
        // An empty buffer may have a null pointer, which memcpy must not be given even for a size
        // of 0.
        if (size > 0)
            std::memcpy(m_at, data, size_t(size));
        m_at += size;
    }
    void bytes(const char *data, qint64 size)
    {
        u32(quint32(size));
        raw(data, size);
    }
    void path(const CPath &path)
    {
        varint(quint32(path.rows.size()));
        // The rows were gathered bottom first and go out top first, so that readPath() can walk
        // down from the document as it reads.
        for (qsizetype i = path.rows.size() - 1; i >= 0; --i)
            varint(path.rows.at(i));
    }

    static qint64 stringSize(const QString &text)
    {
        return 4 + (text.isNull() ? 0 : 2 * qint64(text.size()));
    }

private:
    char *m_at;
};

void writePath(QDataStream &stream, const IModelObject *object)
{
    // Gives steps that are built with a QDataStream the same compact path. It goes in as raw
    // bytes, without the length that the stream would put before a byte array.
    const CPath path(object);
    QVarLengthArray<char, 64> bytes(int(path.size()));
    CEventWriter out(bytes.data());
    out.path(path);
    stream.writeRawData(bytes.constData(), int(out.end() - bytes.constData()));
}

// Returns the document for depth 0, and null for a path that does not lead to an object. Rows are
// looked up in the tree as it stands now, so a path is right only when the steps before it have
// been replayed.
IModelObject *readPath(QDataStream &stream, CDocumentBase *document)
{
    quint32 depth = 0;
    // Each row takes at least one byte, so a depth beyond the bytes left is damage.
    if (!document || !readVarint(stream, &depth)
        || qint64(depth) > stream.device()->bytesAvailable())
        return nullptr;
    IModelObject *object = document;
    for (quint32 i = 0; i < depth; ++i) {
        quint32 row = 0;
        if (!readVarint(stream, &row) || row >= quint32(object->childSize()))
            return nullptr;
        object = object->child(int(row));
    }
    return object;
}

QByteArray record(IModelObject *object, bool recursive)
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    IProgressBase progress;
    object->write(&stream, &progress, recursive);
    return bytes;
}

bool readRecord(IModelObject *object, const QByteArray &bytes, const CStreamVersion &version)
{
    QDataStream data(bytes);
    CQtDataStream stream(&data);
    IProgressBase progress;
    object->read(&stream, version, &progress);
    // Bytes left over count as failure too: the object's read() must take exactly what its write()
    // put there.
    return !stream.isFailed() && data.atEnd();
}

struct FileStamp
{
    // Stays -1 when the file could not be read to its end, since stamp() fills the fields only
    // after hashing. recover() tests for that before it compares.
    qint64 size = -1;
    // Kept in the header but not compared by recover(): a base file with a new time and the same
    // content is still accepted.
    qint64 modified = 0;
    QByteArray hash;
};

FileStamp stamp(const QString &path)
{
    FileStamp result;
    // A device or a FIFO named by a damaged journal could be read for ever.
    if (!QFileInfo(path).isFile())
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return result;
    result.size = file.size();
    result.modified = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    result.hash = hash.result();
    return result;
}

QString tr(const char *text)
{
    // The context is that of CDocumentBase, so these messages are looked up among that class's
    // translations.
    return QCoreApplication::translate("CDocumentBase", text);
}

} // namespace

namespace DocModel {

// Writes the journal to the disk at most once per interval, off the thread that edits. It only
// ever touches the file descriptor.
class CJournalSync
{
public:
    CJournalSync(int descriptor, int interval)
        : m_descriptor(descriptor)
        , m_interval(interval)
        , m_thread([this] { run(); })
    { }
    // The flag is set under the mutex, so the thread either sees it before it waits or is already
    // waiting when the notification comes. After the join, one last fsync covers what was appended
    // since the thread last cleared m_dirty. The descriptor must stay open until this returns.
    ~CJournalSync()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        if (m_dirty)
            ::fsync(m_descriptor);
    }
    void dirty() { m_dirty = true; }
    // Atomic, so that the editing thread never waits for an fsync that holds the mutex.
    void setInterval(int interval) { m_interval = interval; }
    int interval() const { return m_interval; }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            // At least 1 ms, as an interval of 0 or less would keep the thread spinning. A new
            // interval counts from the next wait on, because setInterval() does not wake the
            // thread.
            m_wake.wait_for(lock, std::chrono::milliseconds(qMax(1, m_interval.load())));
            // The flag is cleared before the fsync, not after it: an append during the fsync sets
            // it again and is covered by the next round.
            if (m_dirty.exchange(false))
                ::fsync(m_descriptor);
        }
    }

    const int m_descriptor;
    std::atomic<int> m_interval;
    std::atomic<bool> m_dirty {false};
    // Not atomic, unlike the two above, so it is read and written under m_mutex.
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Declared last because members are built in order: the thread starts running at once and uses
    // the mutex, the condition and the flags above.
    std::thread m_thread;
};

} // namespace DocModel

CJournal::CJournal(CDocumentBase *document, const QString &path)
    : m_document(document)
    , m_path(path)
{ }

CJournal::~CJournal()
{
    closeFile();
    if (m_document)
        m_document->removeObserver(this);
}

// Takes the lock, settles the base state, writes a journal without events and only then observes
// the document. The caller owns the result; on failure it gets null and a text in error.
CJournal *CJournal::start(CDocumentBase *document, const QString &path, int syncInterval,
                          QString *error)
{
    std::unique_ptr<CJournal> journal(new CJournal(document, path));
    journal->m_syncInterval = syncInterval;
    journal->m_lock.reset(new QLockFile(path + QStringLiteral(".lock")));
    // With 0 a lock does not lapse by age, as a document may stay open for hours. One left behind
    // by a process that died can still be taken over, which recovery after a crash needs.
    journal->m_lock->setStaleLockTime(0);
    if (!journal->m_lock->tryLock(0)) {
        *error = tr("The journal %1 is in use.").arg(path);
        return nullptr;
    }
    // An unmodified document whose file exists is named by path alone. One that is modified, or
    // whose file is gone, is stored whole. A document without path or changes takes neither
    // branch, and header() then writes BASE_NEW.
    const bool fromFile = !document->filePath().isEmpty() && !document->isModified()
        && QFileInfo(document->filePath()).isFile();
    if (fromFile) {
        journal->m_basePath = document->filePath();
    } else if (document->isModified() || !document->filePath().isEmpty()) {
        journal->m_baseBytes = journal->documentBytes();
        journal->m_baseName = document->name();
        journal->m_baseFilePath = document->filePath();
        journal->m_baseClean = !document->isModified();
    }
    if (!journal->writeFile(journal->header(), QByteArray(), error))
        return nullptr;
    journal->startSync();
    document->addObserver(journal.get());
    return journal.release();
}

// The layout has to be that of a saved file: recover() writes these bytes to a temporary file and
// opens it, and beforeSave() puts the bytes of a real file in the same place.
QByteArray CJournal::documentBytes() const
{
    QByteArray bytes;
    QDataStream data(&bytes, QIODevice::WriteOnly);
    CQtDataStream stream(&data);
    IProgressBase progress;
    stream << m_document->formatName();
    m_document->fileVersion().write(&stream);
    m_document->write(&stream, &progress, true);
    m_document->writeReferences(&stream);
    return bytes;
}

QByteArray CJournal::header() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << kMagic << kVersion << m_document->formatName();
    if (!m_basePath.isEmpty()) {
        // Taken anew each time a header is made, which reads the whole base file for its hash.
        // saved() relies on this to stamp the file as it was just written.
        const FileStamp base = stamp(m_basePath);
        out << quint8(BASE_FILE) << m_basePath << base.size << base.modified << base.hash;
    } else if (!m_baseBytes.isNull()) {
        out << quint8(BASE_BYTES) << m_baseBytes << m_baseName << m_baseFilePath
            << quint8(m_baseClean);
    } else {
        out << quint8(BASE_NEW);
    }
    return bytes;
}

// Replaces the journal as a whole: QSaveFile writes beside it and renames on commit. The old
// descriptor and map go first, since they would still refer to the replaced file. After a failure
// no file is open, and append() then does nothing. After success the caller has to call
// startSync() again.
bool CJournal::writeFile(const QByteArray &head, const QByteArray &body, QString *error)
{
    closeFile();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()
        || file.write(body) != body.size() || !file.commit()) {
        if (error)
            *error = tr("The journal %1 cannot be written.").arg(m_path);
        return false;
    }
    m_bodyStart = head.size();
    return open(error);
}

bool CJournal::open(QString *error)
{
    m_file.reset(new QFile(m_path));
    if (!m_file->open(QIODevice::ReadWrite)) {
        if (error)
            *error = tr("The journal %1 cannot be written.").arg(m_path);
        m_file.reset();
        return false;
    }
    // New frames go at the end of the file. That holds because the file has just been written
    // whole and has no zeros after its last frame.
    m_end = m_file->size();
    return true;
}

void CJournal::closeFile()
{
    // First, because destroying it joins the thread and may still call fsync, both of which need
    // the descriptor that is closed below.
    m_sync.reset();
    if (m_map) {
        ::munmap(m_map, size_t(m_mapSize));
        m_map = nullptr;
        m_mapSize = 0;
    }
    // The zeros past the end go, so that the file holds what it says.
    if (m_file && m_file->size() > m_end)
        m_file->resize(m_end);
    m_file.reset();
}

// Makes sure that size more bytes fit into the map after m_end. A remap moves the map, so an
// address in it must be taken after this call. On false there may be no map left, and append()
// writes through the descriptor instead.
bool CJournal::reserve(qint64 size)
{
    if (m_map && m_end + size <= m_mapSize)
        return true;
    if (!m_file)
        return false;
    // Large steps keep remapping rare: the map doubles, by at most 64 MiB at a time.
    const qint64 step = qBound(qint64(1) << 20, m_mapSize, qint64(64) << 20);
    // The first map is 1 MiB. A full 4 MiB map grows by 4 to 8 MiB, and one of 128 MiB by 64 to
    // 192 MiB. Without a map the step is 1 MiB, repeated until the journal already there and the
    // new bytes fit.
    qint64 wanted = qMax(m_mapSize, qint64(1) << 20);
    while (wanted < m_end + size)
        wanted += step;
    // What the map held has its blocks already.
    const qint64 from = m_map ? m_mapSize : 0;
    if (m_map) {
        ::munmap(m_map, size_t(m_mapSize));
        m_map = nullptr;
        m_mapSize = 0;
    }
    const int descriptor = m_file->handle();
    // Blocks are taken now: a full disk fails here, not as a fault on a store into the map.
    if (::posix_fallocate(descriptor, off_t(from), off_t(wanted - from)) != 0)
        return false;
    // posix_fallocate has made the file at least this long, which matters because a store beyond
    // the end of a mapped file faults.
    void *map = ::mmap(nullptr, size_t(wanted), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (map == MAP_FAILED)
        return false;
    m_map = static_cast<char *>(map);
    m_mapSize = wanted;
    return true;
}

QByteArray CJournal::body() const
{
    // Stops at m_end, as the map goes on with reserved zeros. saved() must call this before
    // writeFile(), which drops the map and changes m_bodyStart.
    if (m_map)
        return QByteArray(m_map + m_bodyStart, int(m_end - m_bodyStart));
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_bodyStart))
        return QByteArray();
    return file.read(m_end - m_bodyStart);
}

void CJournal::startSync()
{
    // The thread is bound to one descriptor, so each rewrite of the file needs a new one.
    m_sync.reset(new DocModel::CJournalSync(int(m_file->handle()), m_syncInterval));
}

void CJournal::setSyncInterval(int milliseconds)
{
    m_syncInterval = milliseconds;
    if (m_sync)
        m_sync->setInterval(milliseconds);
}

int CJournal::syncInterval() const
{
    // -1 means that no sync thread is running.
    return m_sync ? m_sync->interval() : -1;
}

// Appends one event as a frame: 4 bytes of length, 4 of checksum, then the payload that write
// produces. room is an upper bound for the payload, as its size is known only afterwards.
// EVENT_CLEAR, with a payload of one byte, takes 9 bytes in the file.
template<typename Write>
void CJournal::append(qint64 room, const Write &write)
{
    if (!m_file)
        return;
    // In the page cache once written into the map: a killed process loses nothing that finished.
    QByteArray fallback;
    char *at = nullptr;
    if ((m_map && m_end + 8 + room <= m_mapSize) || reserve(8 + room)) {
        at = m_map + m_end;
    } else {
        // Without a map the frame is built in memory and written in one call at m_end.
        fallback.resize(int(8 + room));
        at = fallback.data();
    }
    CEventWriter out(at + 8);
    write(out);
    const qint64 size = out.end() - (at + 8);
    Q_ASSERT(size <= room);
    // Comes after the payload because it needs the final size and the bytes. A payload whose head
    // was never written does not match on recovery, which ends before it.
    writeFrameHead(at, size);
    // A failed or short write leaves m_end where it was, so the next event starts at the same
    // place and overwrites the fragment.
    if (!fallback.isNull()
        && ::pwrite(m_file->handle(), at, size_t(8 + size), off_t(m_end)) != 8 + size)
        return;
    m_end += 8 + size;
    if (m_sync)
        m_sync->dirty();
}

// Hands out the next size bytes of the buffer, where m_stepsSize is the part in use and
// m_steps.size() the part allocated. The address holds until the next call, which may move the
// buffer. A first request of 40 bytes allocates 256; one of 300 allocates 300.
char *CJournal::stepRoom(qint64 size)
{
    if (m_stepsSize + size > qint64(m_steps.size()))
        m_steps.resize(size_t(qMax(m_stepsSize + size, qint64(2 * m_steps.size() + 256))));
    char *at = m_steps.data() + m_stepsSize;
    m_stepsSize += size;
    return at;
}

void CJournal::clearSteps()
{
    m_stepsSize = 0;
    m_stepCount = 0;
    // A large insertion's bytes are not kept for the renames after it.
    if (m_steps.size() > size_t(1) << 16)
        std::vector<char>().swap(m_steps);
}

// Adds one step to the operation in progress. A waiting snapshot goes first, so that its path is
// taken in the tree that replay will have at that point, before the change described here.
template<typename Write>
void CJournal::step(qint64 room, const Write &write)
{
    flushSnapshot();
    char *at = stepRoom(room);
    CEventWriter out(at);
    write(out);
    Q_ASSERT(out.end() <= at + room);
    // Gives back the room that was not used, so that steps stay without gaps: with 20 bytes of
    // room and 7 written, 13 are returned.
    m_stepsSize -= at + room - out.end();
    stepWritten();
}

void CJournal::step(const QByteArray &bytes)
{
    step(bytes.size(), [&](CEventWriter &out) { out.raw(bytes.constData(), bytes.size()); });
}

// Outside an operation each step becomes an event of its own, not filed, and replay applies it
// with recording switched off.
void CJournal::stepWritten()
{
    ++m_stepCount;
    // A change outside any operation has no end to wait for.
    if (!m_document->operationStack()->hasPendingOperation())
        operationFinished(false, false);
}

// Tree changes made by undo, redo or a save are not steps. Replaying the undo, redo or save event
// brings them about again.
bool CJournal::listening() const
{
    return !m_saving && m_applying == 0;
}

// Writes the fields of the object that objectChanged() remembered. beforeRemove() gets here
// through step() while the object still has its place in the tree, so its path can be found.
void CJournal::flushSnapshot()
{
    if (!m_snapshotPending)
        return;
    IModelObject *object = m_snapshotPending;
    m_snapshotPending = nullptr;
    if (object->document() != m_document)
        return;
    // Without children: their own changes are journaled under their own paths, and replay refuses
    // a record that changes the number of children.
    const QByteArray bytes = record(object, false);
    const CPath path(object);
    const qint64 room = 1 + path.size() + 4 + bytes.size();
    char *at = stepRoom(room);
    CEventWriter out(at);
    out.u8(STEP_OBJECT);
    out.path(path);
    out.bytes(bytes.constData(), bytes.size());
    m_stepsSize -= at + room - out.end();
    // Counted here and not by stepWritten(), which could call operationFinished(), which in turn
    // calls this method.
    ++m_stepCount;
}

// Journals the undo records that replaying the other steps would not produce by itself. It leaves
// the event open: operationFinished() writes it out with the steps around it.
void CJournal::recordPushed(CUndoOperation *record)
{
    if (!listening())
        return;
    // The exact types first: the name and colour records are most of what edits push.
    const std::type_info &type = typeid(*record);
    if (type == typeid(CTextUndo) || type == typeid(CColorUndo)
        || dynamic_cast<CLocalUndo *>(record) || dynamic_cast<CTextUndo *>(record)
        || dynamic_cast<CColorUndo *>(record))
        return; // the replayed change records it again
    flushSnapshot();
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // The record decides whether it can be kept. If it refuses, one STEP_BREAK byte takes its
    // place, so the state is still recovered, but not the history up to there.
    if (record->writeJournal(stream)) {
        CEventWriter out(stepRoom(1 + 4 + data.size()));
        out.u8(STEP_RECORD);
        out.bytes(data.constData(), data.size());
    } else {
        *stepRoom(1) = char(STEP_BREAK);
        m_historyBroken = true;
    }
    ++m_stepCount;
}

// Turns the collected steps into one event. filed says that the stack has an entry for the
// operation, merged that it joined the entry before. The first end after a save began also ends
// the saving state, and the steps of that operation are dropped.
void CJournal::operationFinished(bool filed, bool merged)
{
    const bool saving = m_saving;
    m_saving = false;
    if (m_applying > 0 || saving) {
        clearSteps();
        m_snapshotPending = nullptr;
        return;
    }
    flushSnapshot();
    // An operation without steps is still written when it was filed: its entry counts in later
    // undo and index events, which would otherwise be off by one.
    if (m_stepCount == 0 && !filed)
        return;
    const CModelOperationStack *stack = m_document->operationStack();
    // The newest entry lies just below the index. Replay compares this text with the entry it made
    // itself.
    const QString text = filed ? stack->text(stack->index() - 1) : QString();
    // The steps run to the end of the event.
    append(1 + 1 + 5 + CEventWriter::textSize(text) + m_stepsSize, [&](CEventWriter &out) {
        out.u8(EVENT_OPERATION);
        // Bit 0 is filed and bit 1 is merged, so 3 means both, and replay rejects anything above
        // 3.
        out.u8(quint8((filed ? 1 : 0) | (merged ? 2 : 0)));
        out.varint(quint32(m_stepCount));
        out.text(text);
        out.raw(m_steps.data(), m_stepsSize);
    });
    clearSteps();
    m_historyBroken = false;
}

void CJournal::beginApply()
{
    // A counter, not a flag, so that nested calls keep the steps held back until the outermost has
    // ended.
    ++m_applying;
}

void CJournal::endApply(bool undo)
{
    --m_applying;
    // Inside an index call the single undos and redos write nothing; endIndex() writes the row
    // reached. Going from 7 to 3 is one event holding 3, not four undos.
    if (m_settingIndex)
        return;
    append(1, [&](CEventWriter &out) { out.u8(undo ? EVENT_UNDO : EVENT_REDO); });
}

void CJournal::beginIndex()
{
    m_settingIndex = true;
}

void CJournal::endIndex(int index)
{
    m_settingIndex = false;
    // One event for the whole call: a cut journal never stops half-way through it.
    append(5, [&](CEventWriter &out) {
        out.u8(EVENT_INDEX);
        out.i32(qint32(index));
    });
}

void CJournal::cleared()
{
    if (m_saving)
        return;
    append(1, [](CEventWriter &out) { out.u8(EVENT_CLEAR); });
}

void CJournal::cleaned()
{
    // During a save the mark needs no event of its own: replaying EVENT_SAVED calls setClean().
    if (m_saving)
        return;
    append(1, [](CEventWriter &out) { out.u8(EVENT_CLEAN); });
}

void CJournal::documentTextChanged()
{
    if (!listening())
        return;
    const QString &text = m_document->documentText();
    // Uses the stream's own encoding of a QString, because replay reads this text with the stream
    // operator and not with readText().
    step(1 + CEventWriter::stringSize(text) + 1, [&](CEventWriter &out) {
        out.u8(STEP_TEXT);
        out.string(text);
        out.u8(quint8(text.isNull()));
    });
}

// Called while the old file is still there. If the journal refers to that file and there is
// history, its bytes move into the journal, since the undo entries can be replayed only from that
// state. With no history saved() starts afresh from the new file, so nothing is copied.
void CJournal::beforeSave()
{
    m_saving = true;
    // The history goes on across the save: it starts from the state the journal started from,
    // which the file may be about to replace.
    if (!m_basePath.isEmpty() && m_document->operationStack()->count() > 0) {
        QFile base(m_basePath);
        if (base.open(QIODevice::ReadOnly)) {
            m_baseBytes = base.readAll();
            m_baseName = QFileInfo(m_basePath).fileName();
            m_baseFilePath = m_basePath;
            m_baseClean = true;
            // header() looks at the path first, so it must be empty for the bytes to be used as
            // the base.
            m_basePath.clear();
        }
    }
}

// Without history the journal starts again, with the saved file as its base and no events. With
// history it keeps its base and events and adds EVENT_SAVED, so that undo can go back beyond the
// save after a recovery.
void CJournal::saved(const QString &path)
{
    m_saving = true;
    QByteArray bytes;
    if (m_document->operationStack()->count() == 0) {
        m_basePath = path;
        m_baseBytes = QByteArray();
    } else {
        QByteArray payload;
        QDataStream(&payload, QIODevice::WriteOnly) << quint8(EVENT_SAVED) << path;
        // Copied out before writeFile() below, which closes the map that body() reads from.
        bytes = body() + frame(payload);
    }
    // The old journal stays until the new one is whole.
    if (writeFile(header(), bytes, nullptr))
        startSync();
}

// Runs after the insertion because the new children are then found under the parent at rows first
// to last. Each is stored with its class name, from which replay creates the object, and a record
// of its whole subtree.
void CJournal::afterInsert(IModelObject *parent, int first, int last)
{
    if (!listening())
        return;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint8(STEP_INSERT);
    writePath(out, parent);
    out << qint32(first) << qint32(last) << quint8(m_document->operationStack()->isEnabled());
    for (int i = first; i <= last; ++i) {
        IModelObject *child = parent->child(i);
        out << QByteArray(child->metaObject()->className()) << record(child, true);
    }
    step(bytes);
}

// Runs before the removal, while the rows are still valid. The objects are not stored, since
// replay has them in its own tree and destroys them there.
void CJournal::beforeRemove(IModelObject *parent, int first, int last)
{
    if (!listening())
        return;
    const bool enabled = m_document->operationStack()->isEnabled();
    const CPath path(parent);
    step(1 + path.size() + 4 + 4 + 1, [&](CEventWriter &out) {
        out.u8(STEP_REMOVE);
        out.path(path);
        out.i32(qint32(first));
        out.i32(qint32(last));
        out.u8(quint8(enabled));
    });
}

void CJournal::beforeMove(IModelObject *sourceParent, int sourceRow,
                          IModelObject *destinationParent, int destinationRow)
{
    if (!listening())
        return;
    const CModelOperationStack *stack = m_document->operationStack();
    // Whether the undo stack records this move depends on more than isEnabled(), so the combined
    // answer is stored and replay hands it to setRecordsMoves().
    const bool recorded
        = stack->isEnabled() && (stack->recordsMoves() || DocModel::movesRecordedAnyway());
    // Both paths are taken before the object moves, as replay also resolves both before it moves
    // anything.
    const CPath source(sourceParent);
    const CPath destination(destinationParent);
    step(1 + source.size() + 4 + destination.size() + 4 + 1, [&](CEventWriter &out) {
        out.u8(STEP_MOVE);
        out.path(source);
        out.i32(qint32(sourceRow));
        out.path(destination);
        out.i32(qint32(destinationRow));
        out.u8(quint8(recorded));
    });
}

// Keeps the old order until afterReorder(), where the tree shows just the new one.
void CJournal::beforeReorder(IModelObject *parent)
{
    if (!listening())
        return;
    m_reorderBefore.clear();
    for (int i = 0; i < parent->childSize(); ++i)
        m_reorderBefore.append(parent->child(i));
}

void CJournal::afterReorder(IModelObject *parent)
{
    if (!listening())
        return;
    const CModelOperationStack *stack = m_document->operationStack();
    const bool recorded
        = stack->isEnabled() && (stack->recordsMoves() || DocModel::movesRecordedAnyway());
    const int children = parent->childSize();
    const CPath path(parent);
    step(1 + path.size() + 4 + 4 * qint64(children) + 1, [&](CEventWriter &out) {
        out.u8(STEP_REORDER);
        out.path(path);
        // The count and the numbers after it form a QVector<qint32> as QDataStream writes it,
        // which is how replay reads them. Each number is the old row of the child now at that
        // place: A B C turned into C A B gives 2, 0, 1.
        out.u32(quint32(children));
        for (int i = 0; i < children; ++i)
            out.i32(qint32(m_reorderBefore.indexOf(parent->child(i))));
        out.u8(quint8(recorded));
    });
    m_reorderBefore.clear();
}

void CJournal::objectChanged(IModelObject *object, ChangeKind kind)
{
    if (!listening())
        return;
    const bool enabled = m_document->operationStack()->isEnabled();
    switch (kind) {
    case CHANGE_NAME: {
        const QString name = object->name();
        const CPath path(object);
        step(1 + path.size() + CEventWriter::textSize(name) + 1, [&](CEventWriter &out) {
            out.u8(STEP_NAME);
            out.path(path);
            out.text(name);
            out.u8(quint8(enabled));
        });
        return;
    }
    case CHANGE_COLOR: {
        const CPath path(object);
        step(1 + path.size() + 4 + 1, [&](CEventWriter &out) {
            out.u8(STEP_COLOR);
            out.path(path);
            out.u32(quint32(object->color()));
            out.u8(quint8(enabled));
        });
        return;
    }
    // Stores the whole list as it is now, not the difference; Replay::references() works out the
    // difference.
    case CHANGE_REFERENCES: {
        const CPath path(object);
        std::vector<CPath> references;
        references.reserve(size_t(object->referenceSize()));
        qint64 size = 1 + path.size() + 1 + 4;
        for (int i = 0; i < object->referenceSize(); ++i) {
            references.emplace_back(object->reference(i));
            size += references.back().size();
        }
        step(size, [&](CEventWriter &out) {
            out.u8(STEP_REFERENCES);
            out.path(path);
            out.u8(quint8(enabled));
            out.i32(qint32(references.size()));
            for (const CPath &reference : references)
                out.path(reference);
        });
        return;
    }
    case CHANGE_STATE:
    case CHANGE_PROPERTY:
    case CHANGE_GEOMETRY:
    case CHANGE_PARAMETER:
    case CHANGE_DISPLAY:
        // The host's fields, as its write() saves them, once the operation's next step or end
        // shows that the change is done.
        if (m_snapshotPending != object)
            flushSnapshot();
        // Repeated changes to the same object within an operation share one record, taken when
        // another step, another object or the end of the operation flushes it.
        m_snapshotPending = object;
        if (!m_document->operationStack()->hasPendingOperation())
            operationFinished(false, false);
        return;
    case CHANGE_ICON:
    case CHANGE_REFERRERS:
        return;
    }
}

// Replaying one journal into a document.
struct CJournal::Replay
{
    CDocumentBase *document;
    CModelOperationStack *stack;
    CStreamVersion version;
    // Set by STEP_BREAK and acted on when the operation has been filed, so that its own entry is
    // cleared as well.
    bool broken = false;

    bool setRecording(quint8 on)
    {
        if (stack->isEnabled() != bool(on))
            stack->setEnabled(on);
        return true;
    }

    // Brings the list to wanted with a single call where one added or removed reference explains
    // the difference. From A B C to A C the common start is 1 long, the rest after B matches, and
    // reference 1 is removed.
    bool references(IModelObject *object, const QVector<IModelObject *> &wanted)
    {
        QVector<IModelObject *> now;
        for (int i = 0; i < object->referenceSize(); ++i)
            now.append(object->reference(i));
        int at = 0;
        while (at < now.size() && at < wanted.size() && now.at(at) == wanted.at(at))
            ++at;
        if (now.size() == wanted.size() + 1 && now.mid(at + 1) == wanted.mid(at)) {
            object->removeReference(at);
            return true;
        }
        if (now.size() + 1 == wanted.size() && now.mid(at) == wanted.mid(at + 1)) {
            object->insertReference(at, wanted.at(at));
            // insertReference() may not have added anything, so the size is compared.
            return object->referenceSize() == wanted.size();
        }
        // Any other difference, such as a new order, empties the list from its end and fills it
        // again.
        while (object->referenceSize() > 0)
            object->removeReference(object->referenceSize() - 1);
        for (IModelObject *reference : wanted)
            object->insertReference(object->referenceSize(), reference);
        return object->referenceSize() == wanted.size();
    }

    bool step(QDataStream &in, bool filed)
    {
        quint8 kind = 0;
        in >> kind;
        // A change is recorded for undo only if its operation was filed and the stack was
        // recording when it was made.
        const auto recording = [&](quint8 on) { return setRecording(filed && on); };
        switch (kind) {
        case STEP_NAME: {
            IModelObject *object = readPath(in, document);
            QString name;
            quint8 on = 0;
            if (!object || !readText(in, &name))
                return false;
            in >> on;
            if (in.status() != QDataStream::Ok)
                return false;
            recording(on);
            object->setName(name);
            return true;
        }
        case STEP_COLOR: {
            IModelObject *object = readPath(in, document);
            quint32 color = 0;
            quint8 on = 0;
            in >> color >> on;
            if (!object || in.status() != QDataStream::Ok)
                return false;
            recording(on);
            object->setColor(color);
            return true;
        }
        case STEP_INSERT: {
            IModelObject *parent = readPath(in, document);
            qint32 first = -1, last = -1;
            quint8 on = 0;
            in >> first >> last >> on;
            // Each object takes more than one byte, so a range longer than the bytes left is
            // rejected before any object is created.
            if (!parent || in.status() != QDataStream::Ok || first < 0 || last < first
                || first > parent->childSize() || last - first > in.device()->bytesAvailable())
                return false;
            recording(on);
            for (qint32 i = first; i <= last; ++i) {
                QByteArray className, bytes;
                in >> className >> bytes;
                if (in.status() != QDataStream::Ok || i > parent->childSize())
                    return false;
                IModelObject *object = IModelObjectFactory::create(className.constData());
                if (!object)
                    return false;
                if (!readRecord(object, bytes, version)) {
                    // Not yet in the tree, so nobody else would delete it.
                    object->destroy();
                    return false;
                }
                // Null as the second argument stands for the end of the parent's children.
                object->insertInto(parent, i < parent->childSize() ? parent->child(i) : nullptr);
            }
            return true;
        }
        case STEP_REMOVE: {
            IModelObject *parent = readPath(in, document);
            qint32 first = -1, last = -1;
            quint8 on = 0;
            in >> first >> last >> on;
            if (!parent || in.status() != QDataStream::Ok || first < 0 || last < first
                || last >= parent->childSize())
                return false;
            recording(on);
            // From the last row down, so that the rows still to be removed do not shift: for 1 to
            // 3 the order is 3, 2, 1.
            for (qint32 i = last; i >= first; --i)
                parent->child(i)->destroy();
            return true;
        }
        case STEP_MOVE: {
            IModelObject *source = readPath(in, document);
            qint32 row = -1;
            in >> row;
            IModelObject *destination = readPath(in, document);
            qint32 destinationRow = -1;
            quint8 on = 0;
            in >> destinationRow >> on;
            if (!source || !destination || in.status() != QDataStream::Ok || row < 0
                || row >= source->childSize() || destinationRow < 0
                || destinationRow > destination->childSize())
                return false;
            IModelObject *object = source->child(row);
            // An object cannot move into itself or its own subtree, as that would cut the subtree
            // off from the document.
            if (object == destination || object->hasDescendant(destination))
                return false;
            // Recording follows filed alone here; whether the move itself was recorded goes to
            // setRecordsMoves().
            recording(1);
            stack->setRecordsMoves(filed && on);
            object->moveTo(destination,
                           destinationRow < destination->childSize()
                               ? destination->child(destinationRow)
                               : nullptr);
            return true;
        }
        case STEP_REORDER: {
            IModelObject *parent = readPath(in, document);
            QVector<qint32> order;
            quint8 on = 0;
            in >> order >> on;
            if (!parent || in.status() != QDataStream::Ok || order.size() != parent->childSize())
                return false;
            // Makes sure that the numbers are a permutation before the children are touched: 0, 0,
            // 1 is rejected at the second 0.
            QVector<bool> taken(order.size(), false);
            QVector<int> permutation;
            for (qint32 from : qAsConst(order)) {
                if (from < 0 || from >= order.size() || taken.at(from))
                    return false;
                taken[from] = true;
                permutation.append(from);
            }
            recording(1);
            stack->setRecordsMoves(filed && on);
            parent->reorderChildren(permutation);
            return true;
        }
        case STEP_REFERENCES: {
            IModelObject *object = readPath(in, document);
            quint8 on = 0;
            qint32 count = -1;
            in >> on >> count;
            if (!object || in.status() != QDataStream::Ok || count < 0
                || count > in.device()->bytesAvailable())
                return false;
            // All targets are found before the list is changed, so a bad path leaves the
            // references as they were.
            QVector<IModelObject *> wanted;
            for (qint32 i = 0; i < count; ++i) {
                IModelObject *reference = readPath(in, document);
                if (!reference)
                    return false;
                wanted.append(reference);
            }
            recording(on);
            return references(object, wanted);
        }
        case STEP_OBJECT: {
            IModelObject *object = readPath(in, document);
            QByteArray bytes;
            in >> bytes;
            if (!object || in.status() != QDataStream::Ok)
                return false;
            const int children = object->childSize();
            const bool read = readRecord(object, bytes, version);
            return read && object->childSize() == children;
        }
        case STEP_RECORD: {
            QByteArray data;
            in >> data;
            QDataStream record(data);
            QByteArray key;
            record >> key;
            // The key at the start of the record selects the function that rebuilds it; a key
            // without a reader ends the replay.
            const CUndoOperation::JournalReader reader = CUndoOperation::journalReader(key);
            if (in.status() != QDataStream::Ok || !reader)
                return false;
            CUndoOperation *made = reader(record, document);
            if (!made)
                return false;
            // Without an entry to hold it the record has no place, and it is deleted here because
            // the reader handed over ownership.
            if (!filed) {
                delete made;
                return true;
            }
            setRecording(1);
            CModelOperation operation(document, QString());
            operation.push(made);
            return true;
        }
        case STEP_TEXT: {
            QString text;
            quint8 null = 0;
            in >> text >> null;
            if (in.status() != QDataStream::Ok)
                return false;
            // Read to reach the next step, since steps have no length. A null text is already told
            // apart by the string's own length field.
            Q_UNUSED(null)
            document->setDocumentText(text);
            return true;
        }
        case STEP_BREAK:
            broken = true;
            return true;
        default:
            return false;
        }
    }

    bool operation(QDataStream &in)
    {
        QString text;
        quint8 flags = 0;
        quint32 count = 0;
        in >> flags;
        if (in.status() != QDataStream::Ok || flags > 3 || !readVarint(in, &count)
            || !readText(in, &text))
            return false;
        const bool filed = flags & 1;
        const bool merged = flags & 2;
        const QByteArray steps = in.device()->readAll();
        // A step has at least its kind byte, so there cannot be more steps than bytes.
        if (qint64(count) > steps.size())
            return false;
        const int entries = stack->index();
        // Replay runs much faster than the edits did, so merging must not depend on the clock: the
        // largest interval lets a merged operation join the entry before, and 0 keeps any other
        // apart.
        stack->setMergeInterval(merged ? std::numeric_limits<int>::max() : 0);
        QDataStream stepStream(steps);
        bool ok = true;
        {
            COperation operation(document, text);
            for (quint32 i = 0; i < count && ok; ++i)
                ok = step(stepStream, filed);
            // Reset while the operation is still open, since the last step may have switched
            // recording off and the entry is filed when the scope ends.
            setRecording(1);
            stack->setRecordsMoves(false);
        }
        stack->setMergeInterval(0);
        if (!ok)
            return false;
        // A filed operation must have added exactly one entry with the same text: from index 4 to
        // 5, with the text at 4. Otherwise later undo and index events would act on the wrong
        // entries.
        if (filed && !merged && (stack->index() != entries + 1 || stack->text(entries) != text))
            return false;
        if (broken) {
            // A record that could not be kept: the history ends here, the state stays.
            stack->clear();
            broken = false;
        }
        return true;
    }
};

// Also false for a journal that is in use, since the lock must be free. The lock taken for this
// test is released on return.
bool CJournal::isJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    quint32 magic = 0;
    qint32 version = 0;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion)
        return false;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    return lock.tryLock(0);
}

// Rebuilds the document from the journal at path and makes that journal the document's own again.
// The journal file is left as it is until the replay has ended; errors before that return false
// without rewriting it.
bool CJournal::recover(CDocumentBase *document, const QString &path, IProgressBase *progress,
                       int syncInterval, QString *error)
{
    Q_UNUSED(progress)
    std::unique_ptr<CJournal> journal(new CJournal(document, path));
    journal->m_syncInterval = syncInterval;
    journal->m_lock.reset(new QLockFile(path + QStringLiteral(".lock")));
    journal->m_lock->setStaleLockTime(0);
    if (!journal->m_lock->tryLock(0)) {
        *error = tr("The journal %1 is in use.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tr("The journal %1 cannot be read.").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QDataStream in(bytes);
    quint32 magic = 0;
    qint32 version = 0;
    QString format;
    quint8 base = 0;
    in >> magic >> version >> format >> base;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion
        || format != document->formatName()) {
        *error = tr("%1 is no journal of this kind of document.").arg(path);
        return false;
    }
    CModelOperationStack *stack = document->operationStack();
    const bool wasEnabled = stack->isEnabled();
    bool opened = false;
    if (base == BASE_NEW) {
        opened = document->newDocument();
        // Replay counts entries from zero, so the history must be empty before the first event.
        stack->clear();
    } else if (base == BASE_FILE) {
        FileStamp expected;
        in >> journal->m_basePath >> expected.size >> expected.modified >> expected.hash;
        if (in.status() != QDataStream::Ok) {
            *error = tr("%1 is no journal of this kind of document.").arg(path);
            return false;
        }
        const FileStamp found = stamp(journal->m_basePath);
        // Steps name objects by row, so they fit only the content they were recorded on. The size
        // and the hash both have to match.
        if (found.size < 0 || found.size != expected.size || found.hash != expected.hash) {
            *error = tr("%1 has changed since the unsaved changes were made; they cannot be "
                        "recovered onto it.")
                         .arg(journal->m_basePath);
            return false;
        }
        opened = document->open(journal->m_basePath, nullptr);
    } else if (base == BASE_BYTES) {
        quint8 clean = 0;
        in >> journal->m_baseBytes >> journal->m_baseName >> journal->m_baseFilePath >> clean;
        journal->m_baseClean = clean;
        QTemporaryDir directory;
        if (in.status() == QDataStream::Ok && directory.isValid()) {
            const QString temporary = directory.filePath(QStringLiteral("base"));
            QFile copy(temporary);
            if (copy.open(QIODevice::WriteOnly)
                && copy.write(journal->m_baseBytes) == journal->m_baseBytes.size()) {
                copy.close();
                opened = document->open(temporary, nullptr);
            }
        }
        if (opened) {
            // Off while path and name are put back in place of the temporary file's, so that this
            // leaves no undo entries.
            stack->setEnabled(false);
            if (!journal->m_baseFilePath.isEmpty())
                document->setFilePath(journal->m_baseFilePath);
            else
                document->setName(journal->m_baseName);
            // A path nobody saved to is no file path.
            if (journal->m_baseFilePath.isEmpty())
                document->setFilePath(QString());
            // Set last, so that the stored name holds whatever setFilePath() did to it.
            document->setName(journal->m_baseName);
            stack->setClean();
        }
    }
    if (!opened) {
        if (error->isEmpty())
            *error = tr("The document the journal %1 starts from cannot be read.").arg(path);
        return false;
    }
    const qint64 bodyStart = in.device()->pos();

    Replay replay {document, stack, document->fileVersion()};
    stack->setEnabled(true);
    qint64 at = bodyStart;
    // The end of the last event that was applied; what follows it is not carried into the new
    // journal.
    qint64 good = bodyStart;
    for (;;) {
        if (bytes.size() - at < 8)
            break;
        const char *frame = bytes.constData() + at;
        const quint32 size = qFromBigEndian<quint32>(frame);
        // The length is checked against the bytes left before the checksum is computed, which
        // would otherwise read past the end. The reserved zeros after a crash, or a frame cut
        // short, end the loop here.
        if (qint64(size) > bytes.size() - at - 8
            || frameChecksum(frame, size) != qFromBigEndian<quint32>(frame + 4))
            break;
        const char *payload = frame + 8;
        // Refers to the journal's bytes without copying them, so bytes must outlive the event.
        QDataStream event(QByteArray::fromRawData(payload, int(size)));
        quint8 kind = 0;
        event >> kind;
        bool ok = event.status() == QDataStream::Ok;
        if (ok) {
            switch (kind) {
            case EVENT_OPERATION:
                ok = replay.operation(event);
                break;
            case EVENT_UNDO:
                ok = stack->canUndo();
                if (ok)
                    stack->undo();
                break;
            case EVENT_REDO:
                ok = stack->canRedo();
                if (ok)
                    stack->redo();
                break;
            case EVENT_INDEX: {
                qint32 index = -1;
                event >> index;
                ok = event.status() == QDataStream::Ok && index >= 0 && index <= stack->count();
                if (ok) {
                    stack->setIndex(index);
                    // Asked again because the stack may stop short of the row.
                    ok = stack->index() == index;
                }
                break;
            }
            case EVENT_CLEAR:
                stack->clear();
                break;
            case EVENT_CLEAN:
                stack->setClean();
                break;
            case EVENT_SAVED: {
                QString saved;
                event >> saved;
                ok = event.status() == QDataStream::Ok;
                if (ok) {
                    // The path is set without recording, as the save added no undo entry either.
                    stack->setEnabled(false);
                    document->setFilePath(saved);
                    stack->setEnabled(true);
                    stack->setClean();
                }
                break;
            }
            default:
                ok = false;
            }
        }
        // Later events build on this one, so none of them is tried.
        if (!ok)
            break;
        at += 8 + size;
        good = at;
    }
    stack->setEnabled(wasEnabled);
    stack->setRecordsMoves(false);
    CDocumentBase::Private::get(document)->unrecordedChange();

    // Writing goes on where the whole operations end.
    if (!journal->writeFile(bytes.left(int(bodyStart)),
                            bytes.mid(int(bodyStart), int(good - bodyStart)), error))
        return false;
    journal->startSync();
    // Only now, so that the replayed changes are not journaled a second time.
    document->addObserver(journal.get());
    CDocumentBase::Private::get(document)->setJournal(journal.release());
    return true;
}

// SPDX-License-Identifier: MIT
// The document: its state behind CDocumentState, observers, save(), open() and close(). Over 400
// lines as one unit on purpose: the file operations run inside the resets and the flags of the
// modified state (saving, unrecorded, the stack's calls), which a split would scatter.

#include <docmodel/DocumentBase.h>

#include "document/DocumentBasePrivate.h"

#include "document/Journal.h"
#include "model/QtChildOrder.h"
#include "persistence/FileReadStream.h"
#include "persistence/FileWriteStream.h"
#include "persistence/ProgressFile.h"
#include "persistence/ReadLimits.h"
#include "persistence/WriteProgress.h"
#include "undo/HeardSignals.h"
#include "undo/Prefetch.h"

#include <docmodel/IModelStream.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/Operation.h>
#include <docmodel/QtDataStream.h>

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QScopedValueRollback>

namespace {

// Puts the stack's recording flag back on every way out of save() and open().
class RecordingOff
{
public:
    explicit RecordingOff(CModelOperationStack *stack)
        : m_stack(stack)
        , m_wasEnabled(stack->isEnabled())
    {
        m_stack->setEnabled(false);
    }
    ~RecordingOff() { restore(); }
    void restore() { m_stack->setEnabled(m_wasEnabled); }

private:
    Q_DISABLE_COPY(RecordingOff)

    CModelOperationStack *m_stack;
    bool m_wasEnabled;
};

// What save() and open() run inside: one operation of the document, recording off until
// restoreRecording() or the end, and a progress that reports nothing when the caller gives none.
class CFileScope
{
public:
    CFileScope(CDocumentBase *document, IProgressBase *&progress)
        : m_operation(document)
        , m_recording(document->operationStack())
    {
        if (!progress)
            progress = &m_silent;
    }
    void restoreRecording() { m_recording.restore(); }

private:
    Q_DISABLE_COPY(CFileScope)

    IProgressBase m_silent;
    COperation m_operation;
    RecordingOff m_recording;
};

// Whether some object lies deeper below root than a file may hold, found without recursion.
bool tooDeep(const IModelObject *root)
{
    struct Frame
    {
        const IModelObject *object;
        int next;
    };
    QVector<Frame> path;
    path.append({root, 0});
    while (!path.isEmpty()) {
        Frame &top = path.last();
        if (top.next == top.object->childSize()) {
            path.removeLast();
            continue;
        }
        const IModelObject *child = top.object->child(top.next++);
        if (path.size() > DocModel::kMaxTreeDepth)
            return true;
        path.append({child, 0});
    }
    return false;
}

} // namespace

CDocumentBase::CDocumentBase(const QString &name, const QImage &icon)
    : IModelObject(name, icon)
    , m_private(new Private(this))
    , m_state(m_private.get())
{
    Private *const d = m_private.get();
    d->operationStack = new CModelOperationStack(this);
    d->operationStack->setEnabled(false);
    // Connected first, so that isModified() is up to date when the host hears of the change.
    connect(d->operationStack, &CModelOperationStack::cleanChanged, this, [d] { d->update(); });
    // The stack's operationStarted() and operationFinished() reach onBeginOperation() and
    // onEndOperation() through Private, which the stack calls just before it emits them: the
    // order of a connection made here, before any other, without its cost on every edit.
}

CDocumentBase::~CDocumentBase()
{
    Q_ASSERT(!isOpen());
    Q_ASSERT(childSize() == 0);
    Q_ASSERT(referenceSize() == 0);
    // close() deletes the document inside its reset: the observers hear its end here, once the
    // tree is gone.
    while (m_private->resetting > 0)
        m_private->endReset();
    delete m_private->operationStack;
}

CModelOperationStack *CDocumentBase::operationStack() const
{
    return m_private->operationStack;
}

bool CDocumentBase::isOpen() const
{
    return m_private->open;
}

void CDocumentBase::setOpen()
{
    m_private->open = true;
}

const QString &CDocumentBase::filePath() const
{
    return m_private->filePath;
}

const QString &CDocumentBase::documentText() const
{
    return m_private->documentText;
}

bool CDocumentBase::isModified() const
{
    return m_private->unrecorded || !m_private->operationStack->isClean();
}

void CDocumentBase::addObserver(IModelObserver *observer)
{
    if (observer && !m_private->observers.contains(observer))
        m_private->observers.append(observer);
}

void CDocumentBase::removeObserver(IModelObserver *observer)
{
    m_private->observers.removeAll(observer);
}

// The document implements what the tree and the stack call through CDocumentState.
void DocModel::CDocumentState::unrecordedChange()
{
    static_cast<CDocumentBase::Private *>(this)->unrecordedChange();
}

void DocModel::CDocumentState::operationStarted()
{
    static_cast<CDocumentBase::Private *>(this)->operationStarted();
}

void DocModel::CDocumentState::operationFinished(bool filed)
{
    static_cast<CDocumentBase::Private *>(this)->operationFinished(filed);
}

void DocModel::CDocumentState::announce()
{
    static_cast<CDocumentBase::Private *>(this)->announce();
}

void DocModel::CDocumentState::tellUnrecorded()
{
    static_cast<CDocumentBase::Private *>(this)->tellUnrecorded();
}

void CDocumentBase::Private::unrecordedChange()
{
    // What save() and a reset change makes the file, not a difference from it.
    if (saving || resetting > 0)
        return;
    const bool was = unrecorded;
    unrecorded = true;
    if (!was)
        tellUnrecorded();
    update();
}

void CDocumentBase::Private::operationStarted()
{
    hostChangeInOperation = false;
    // As a connection from the stack would: nothing while the stack's signals are blocked. Like
    // the object signals, skipped until the document's signals have had a receiver.
    if (DocModel::heard(q->m_heard, DocModel::kOperationSignals)
        && !operationStack->signalsBlocked())
        Q_EMIT q->onBeginOperation();
}

void CDocumentBase::Private::operationFinished(bool filed)
{
    // Host announcements in an operation that filed no entry have nothing to undo them.
    if (hostChangeInOperation && !filed)
        unrecordedChange();
    hostChangeInOperation = false;
    if (DocModel::heard(q->m_heard, DocModel::kOperationSignals)
        && !operationStack->signalsBlocked())
        Q_EMIT q->onEndOperation();
}

void CDocumentBase::Private::update()
{
    if (depth > 0 || operationStack->hasPendingOperation()) {
        modifiedDue = true;
        return;
    }
    announce();
}

void CDocumentBase::Private::announce()
{
    modifiedDue = false;
    const bool now = q->isModified();
    if (now == modified)
        return;
    modified = now;
    Q_EMIT q->modifiedChanged(now);
}

void CDocumentBase::Private::reset()
{
    // What the host announced so far is in the file too.
    const bool was = unrecorded;
    unrecorded = false;
    hostChangeInOperation = false;
    if (was)
        tellUnrecorded();
    update();
}

void CDocumentBase::Private::setJournal(CJournal *unit)
{
    journal = unit;
    history = unit;
}

void CDocumentBase::Private::tellUnrecorded()
{
    // A listener may leave while it is told.
    const QVector<IUnrecordedListener *> current = unrecordedListeners;
    for (IUnrecordedListener *listener : current) {
        if (unrecordedListeners.contains(listener))
            listener->unrecordedChanged();
    }
}

void CDocumentBase::Private::beginReset()
{
    if (resetting++ == 0 && !observers.isEmpty())
        tell([](IModelObserver *o) { o->beforeReset(); });
}

void CDocumentBase::Private::endReset()
{
    if (--resetting == 0 && !observers.isEmpty())
        tell([](IModelObserver *o) { o->afterReset(); });
}

void CDocumentBase::stateChanged(IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onStateChanged();
}

void CDocumentBase::displayChanged(IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onDisplayChanged();
}

void CDocumentBase::propertyChanged(IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onPropertyChanged();
}

void CDocumentBase::geometryChanged(IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onGeometryChanged();
}

void CDocumentBase::parameterChanged(IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onParameterChanged();
}

void CDocumentBase::childInserted(IModelObject *, IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onChildInserted();
}

void CDocumentBase::childRemoved(IModelObject *, IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onChildRemoved();
}

void CDocumentBase::referenceInserted(IModelObject *, IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onReferenceInserted();
}

void CDocumentBase::referenceRemoved(IModelObject *, IModelObject *)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onReferenceRemoved();
}

void CDocumentBase::error(IModelObject *, const QString &description)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onError(description);
}

void CDocumentBase::warning(IModelObject *, const QString &description)
{
    if (DocModel::heard(m_heard, DocModel::kObjectSignals))
        Q_EMIT onWarning(description);
}

void CDocumentBase::read(IModelStream *stream, const CStreamVersion &version,
                         IProgressBase *progress)
{
    CStreamVersion recordVersion;
    recordVersion.read(stream);
    IModelObject::read(stream, version, progress);
    if (stream->isFailed())
        return;
    *stream >> m_private->documentText;
}

void CDocumentBase::write(IModelStream *stream, IProgressBase *progress, bool recursive)
{
    CStreamVersion(0, 0, 1).write(stream);
    IModelObject::write(stream, progress, recursive);
    *stream << m_private->documentText;
}

void CDocumentBase::createDefaults()
{ }

bool CDocumentBase::extensionDocumentCheck()
{
    return true;
}

bool CDocumentBase::save(const QString &path, IProgressBase *progress)
{
    CFileScope scope(this, progress);
    Q_ASSERT(isOpen());
    const QScopedValueRollback<bool> saving(m_private->saving, true);
    if (m_private->journal)
        m_private->journal->beforeSave();
    if (!writeFile(path, progress))
        return false;

    setFilePath(path);
    scope.restoreRecording();
    m_private->operationStack->setClean();
    m_private->reset();
    if (m_private->journal)
        m_private->journal->saved(path);
    return true;
}

bool CDocumentBase::saveCopy(const QString &path, IProgressBase *progress)
{
    Q_ASSERT(isOpen());
    IProgressBase silent;
    const QScopedValueRollback<bool> saving(m_private->saving, true);
    return writeFile(path, progress ? progress : &silent);
}

bool CDocumentBase::writeFile(const QString &path, IProgressBase *progress)
{
    // A tree that open() would refuse is not written at all.
    if (tooDeep(this))
        return false;
    // A device, a FIFO or a directory would be replaced by the file that the rename puts there.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The bytes of a default QDataStream, encoded in large blocks.
    CFileWriteStream stream(&file);
    CWriteProgress counted(progress, &stream, objectCount(true));
    if (!counted.start())
        return false;
    stream << formatName();
    fileVersion().write(&stream);
    write(&stream, &counted, true);
    writeReferences(&stream);
    // Nothing replaces the old file unless every byte reached the new one. The last buffered
    // bytes are flushed first: commit() does not report a failure of that final write.
    if (counted.canceled() || !stream.flush() || !file.flush() || !file.commit())
        return false;
    counted.finish();
    return true;
}

bool CDocumentBase::open(const QString &path, IProgressBase *progress)
{
    CFileScope scope(this, progress);
    Q_ASSERT(!isOpen());

    CProgressFile file(path, progress);
    if (!file.openForReading())
        return false;
    // One reset for the whole read, also when it is refused.
    const Private::CResetScope reset(m_private.get());
    initialize();
    // The values of a default QDataStream, decoded from large blocks.
    CFileReadStream stream(&file);
    QString format;
    stream >> format;
    if (format != formatName())
        return false;

    const QString oldName = m_name;
    const QRgb oldColor = m_color;
    const QString oldText = m_private->documentText;
    CStreamVersion formatVersion;
    formatVersion.read(&stream);
    read(&stream, formatVersion, progress);
    if (!stream.isFailed())
        readReferences(&stream, formatVersion);
    if (stream.isFailed() || !stream.atEnd()) {
        // Leave nothing half read behind: the document stays closed and may be deleted.
        removeAll();
        m_name = oldName;
        m_color = oldColor;
        m_private->documentText = oldText;
        return false;
    }

    file.finish();
    setFilePath(path);
    m_private->open = true;
    scope.restoreRecording();
    m_private->operationStack->setClean();
    m_private->reset();
    return true;
}

void CDocumentBase::close()
{
    if (m_private->closeStarted)
        return;
    // Inside the document's own call the tree and the stack are still in use: the outermost call
    // closes as it ends.
    if (m_private->depth > 0 || m_private->announcing > 0
        || m_private->operationStack->hasPendingOperation()) {
        m_private->closeRequested = true;
        return;
    }
    m_private->closeRequested = false;
    m_private->closeStarted = true;
    Q_EMIT closing();
    removeJournal();
    m_private->operationStack->setEnabled(false);
    Q_ASSERT(isOpen());
    m_private->open = false;
    // The document is deleted inside the reset, which its destructor ends.
    m_private->beginReset();
    if (m_destroying || QObject::parent()) {
        destroy();
        return;
    }
    // destroy(), with the children released apart before what finishDestroy() does for an
    // object without parent: releasing them, onDestroyed(), the end of the operation.
    CModelOperation *const operation = beginDestroy();
    prepareDestroy();
    // When nothing can tell in which order the objects go, they go in the order of Qt's child
    // lists, mostly the order they were made in, which walks memory forward; in the order of
    // the children, after a sort, every deletion would wait for memory. Heard are an object's
    // own signals and destroyed(); a QObject below the document's children might be heard too.
    const QMetaMethod destroyed = QMetaMethod::fromSignal(&QObject::destroyed);
    const auto quietBelow = [&destroyed](const auto &self, const IModelObject *object) -> bool {
        int models = 0;
        for (const QObject *child : object->children()) {
            const IModelObject *model = qobject_cast<const IModelObject *>(child);
            if (!model && object->parent())
                return false;
            if (!model)
                continue;
            ++models;
            if (DocModel::heard(model->m_heard, DocModel::kObjectSignals)
                || model->isSignalConnected(destroyed) || !self(self, model))
                return false;
        }
        return models == object->childSize();
    };
    if (quietBelow(quietBelow, this)) {
        const auto release = [](const auto &self, IModelObject *object) -> void {
            object->m_children.clear();
            // Each child leaves Qt's list as it goes, so the list is walked in place: a copy
            // would be one more block of the list's size. Other QObjects stay for their parent.
            const QObjectList &children = object->children();
            for (int i = 0; i < children.size();) {
                const int ahead = i + DocModel::kPrefetchAhead / 2;
                if (ahead < children.size()) {
                    if (const IModelObject *next = qobject_cast<IModelObject *>(children.at(ahead)))
                        IModelObject::prefetchParts(next);
                }
                IModelObject *child = qobject_cast<IModelObject *>(children.at(i));
                if (!child) {
                    ++i;
                    continue;
                }
                self(self, child);
                child->setParent(nullptr);
                delete child;
            }
        };
        release(release, this);
    } else {
        // Each object's children go in their own order, as destroy() deletes them: Qt's lists,
        // which the hooks of a closing document leave as they are, are put in that order first.
        const auto arrange = [](const auto &self, IModelObject *object) -> void {
            if (object->childSize() >= DocModel::kArrangeMinimum)
                DocModel::arrangeQtChildren(object, object->m_children,
                                            IModelObject::prefetchParts);
            for (IModelObject *child : qAsConst(object->m_children))
                self(self, child);
        };
        arrange(arrange, this);
    }
    finishDestroy(operation);
    delete this;
}

void CDocumentBase::setFilePath(const QString &path)
{
    COperation operation(this);
    m_private->filePath = path;
    setName(QFileInfo(path).fileName());
}

void CDocumentBase::setDocumentText(const QString &text)
{
    // QString equality takes a null string for an empty one; the file holds them differently.
    if (text == m_private->documentText && text.isNull() == m_private->documentText.isNull())
        return;
    m_private->documentText = text;
    m_private->unrecordedChange();
    if (m_private->journal)
        m_private->journal->documentTextChanged();
}

bool CDocumentBase::newDocument()
{
    COperation operation(this);
    Q_ASSERT(!isOpen());
    {
        const Private::CResetScope reset(m_private.get());
        initialize();
        createDefaults();
        m_private->open = true;
    }
    // The defaults are the new document, not an edit of it: the clean state is where this
    // operation ends.
    m_private->operationStack->setClean();
    m_private->reset();
    return true;
}

bool CDocumentBase::setJournalPath(const QString &path)
{
    m_private->journalError.clear();
    if (m_private->journal && m_private->journal->path() == path)
        return true;
    removeJournal();
    if (path.isEmpty())
        return true;
    Q_ASSERT(isOpen());
    m_private->setJournal(
        CJournal::start(this, path, m_private->journalSyncInterval, &m_private->journalError));
    return m_private->journal != nullptr;
}

QString CDocumentBase::journalPath() const
{
    return m_private->journal ? m_private->journal->path() : QString();
}

void CDocumentBase::setJournalSyncInterval(int milliseconds)
{
    m_private->journalSyncInterval = qMax(1, milliseconds);
    if (m_private->journal)
        m_private->journal->setSyncInterval(m_private->journalSyncInterval);
}

int CDocumentBase::journalSyncInterval() const
{
    return m_private->journalSyncInterval;
}

bool CDocumentBase::recover(const QString &journalPath, IProgressBase *progress)
{
    Q_ASSERT(!isOpen());
    m_private->journalError.clear();
    if (CJournal::recover(this, journalPath, progress, m_private->journalSyncInterval,
                          &m_private->journalError))
        return true;
    if (isOpen()) {
        // Leave nothing half replayed behind: closed and empty, as a refused open() leaves it.
        m_private->operationStack->setEnabled(false);
        removeAll();
        m_private->operationStack->clear();
        m_private->open = false;
    }
    return false;
}

QString CDocumentBase::journalError() const
{
    return m_private->journalError;
}

QStringList CDocumentBase::journalsIn(const QString &directory)
{
    QStringList found;
    const QDir dir(directory);
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name.endsWith(QLatin1String(".lock")))
            continue;
        const QString path = dir.filePath(name);
        if (CJournal::isJournal(path))
            found.append(path);
    }
    return found;
}

void CDocumentBase::removeJournal()
{
    if (!m_private->journal)
        return;
    const QString path = m_private->journal->path();
    delete m_private->journal;
    m_private->setJournal(nullptr);
    QFile::remove(path);
}

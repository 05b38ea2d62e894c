#ifndef DOCMODEL_IMODELOBJECT_H
#define DOCMODEL_IMODELOBJECT_H

#include <docmodel/TrackedLocation.h>
#include <docmodel/docmodel_export.h>

#include <QtCore/QList>
#include <QtCore/QListIterator>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVector>
#include <QtGui/QImage>
#include <QtGui/QRgb>

class CDocumentBase;
class CModelLocation;
class CModelOperation;
class CStreamVersion;
class IModelStream;
class IProgressBase;

/// A node of a document's object tree: a name, a colour, an icon, ordered children (owned through
/// the QObject parent relation), ordered references to other objects of the same document (not
/// owned) and the back-links of the objects that refer to it.
///
/// Hosts derive their object classes from it, with Q_OBJECT so that the class name written to
/// files and kept by undo records is their own, and register a factory that creates them by that
/// name (IModelObjectFactory). Objects enter a tree with insertInto() or moveTo() and leave it
/// with destroy(), which unlinks them and deletes them; deleting an object that is part of a tree
/// with plain delete leaves dangling links behind.
///
///     auto *node = new CNode;            // detached, owned by the caller
///     node->insertInto(document, nullptr);
///     node->setName(QStringLiteral("Wheel"));   // undoable when the stack records
///     node->destroy();                   // unlinks, records, deletes
///
/// Every change runs hooks up the parent chain to the document (which emits its signal first) and
/// sideways to the referrers. Everything happens synchronously on the owning thread.
class DOCMODEL_EXPORT IModelObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IModelObject)

public:
    IModelObject();
    explicit IModelObject(const QImage &icon);
    /// Also sets the object name from the name, through its 8-bit form.
    IModelObject(const QString &name, const QImage &icon);
    ~IModelObject() override;

    /// Hooks. Called when the object was created in or is about to leave a tree.
    virtual void afterCreate();
    virtual void beforeDestroy();

    /// Change hooks: the default ones forward to the parent, then emit the matching signal. The
    /// reference... twins reach the referrers of a changed object and do nothing by default.
    virtual void stateChanged(IModelObject *source);
    virtual void referenceStateChanged(IModelObject *source);
    virtual void displayChanged(IModelObject *source);
    virtual void referenceDisplayChanged(IModelObject *source);
    virtual void propertyChanged(IModelObject *source);
    virtual void referencePropertyChanged(IModelObject *source);
    virtual void geometryChanged(IModelObject *source);
    virtual void referenceGeometryChanged(IModelObject *source);
    virtual void parameterChanged(IModelObject *source);
    virtual void referenceParameterChanged(IModelObject *source);
    virtual void childInserted(IModelObject *source, IModelObject *child);
    virtual void referenceChildInserted(IModelObject *source, IModelObject *child);
    virtual void childRemoved(IModelObject *source, IModelObject *child);
    virtual void referenceChildRemoved(IModelObject *source, IModelObject *child);
    /// Runs inside an operation, so that records made by reacting code join one undo entry.
    virtual void referenceInserted(IModelObject *source, IModelObject *reference);
    virtual void referenceRemoved(IModelObject *source, IModelObject *reference);
    virtual void error(IModelObject *source, const QString &description);
    virtual void warning(IModelObject *source, const QString &description);

    /// Moves a model object to the end of this object's children (not recorded).
    virtual void appendChild(QObject *child);
    /// Destroys a model object; equivalent to child->destroy().
    virtual void destroyChild(QObject *child);
    virtual void setName(const QString &name);
    virtual QString name() const;
    virtual const QImage &icon() const;
    /// Replaces the icon and announces a display change (not recorded).
    virtual void setIcon(const QImage &icon);

    /// Extension points for derived classes; the library never calls them.
    virtual int extensionValue();
    virtual int extensionValueFor(int value);
    virtual bool extensionFlag();
    virtual bool extensionCheck();
    virtual QString invalidReason();
    virtual bool extensionOption();
    virtual void extensionAction(int value);
    virtual bool extensionTest(int value);

    /// Destroys every child, last first, and removes every reference, as one operation.
    virtual void removeAll();

    /// Object records. A derived class that stores data of its own overrides read() and write()
    /// and calls the base operation from inside, reading exactly what it wrote. A reader that
    /// meets data it cannot take marks the stream failed (IModelStream::setFailed()) and stops.
    virtual void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress);
    virtual void write(IModelStream *stream, IProgressBase *progress, bool recursive);
    virtual int objectCount(bool recursive) const;
    virtual void writeReferences(IModelStream *stream);
    virtual void readReferences(IModelStream *stream, const CStreamVersion &version);

    /// Sibling order used by sortChildren(): by name, case-sensitively.
    virtual bool lessThan(const IModelObject *other) const;

    QRgb color() const { return m_color; }
    void setColor(QRgb color);

    /// The document at the root of this object's tree, or null.
    CDocumentBase *document();
    const CDocumentBase *document() const;

    /// The parent in the tree (the QObject parent), or null for a detached object or a document.
    IModelObject *parentObject() const;
    int indexInParent() const;
    int childSize() const { return int(m_children.size()); }
    IModelObject *child(int index);
    const IModelObject *child(int index) const;
    int childIndex(IModelObject *child) const;
    IModelObject *findChild(const QString &name);
    const IModelObject *findChild(const QString &name) const;
    bool hasDescendant(IModelObject *object) const;

    int referenceSize() const { return int(m_references.size()); }
    IModelObject *reference(int index);
    const IModelObject *reference(int index) const;
    int referenceIndex(IModelObject *reference) const;
    /// A snapshot of the objects that refer to this one, in the order they added their references.
    QListIterator<IModelObject *> referrers() const;

    /// Announce a change of this object: its own hook runs the chain up to the document, then
    /// every referrer hears the sideways hook.
    void notifyStateChanged();
    void notifyDisplayChanged();
    void notifyPropertyChanged();
    void notifyGeometryChanged();
    void notifyParameterChanged();
    void notifyChildInserted(IModelObject *child);
    void notifyChildRemoved(IModelObject *child);
    void notifyReferenceInserted(IModelObject *reference);
    void notifyReferenceRemoved(IModelObject *reference);
    void notifyError(const QString &description);
    void notifyWarning(const QString &description);

    /// Unrecorded changes of place: parent null detaches, before null appends.
    void moveTo(IModelObject *parent, IModelObject *before);
    /// Stable sort of the children by lessThan(); emits onChildOrderChanged().
    void sortChildren();
    /// Puts the children in another order: order[i] is the index, before the call, of the child
    /// that goes to index i, a permutation of 0..childSize() - 1 (anything else changes nothing).
    /// Announced and recorded as sortChildren() is.
    void reorderChildren(const QVector<int> &order);

    /// Recorded edits. insertInto() takes an object that has no parent yet; destroy() deletes the
    /// object, so the caller's pointer is invalid afterwards.
    void insertInto(IModelObject *parent, IModelObject *before);
    void destroy();
    /// Returns the index used: before's index, the old size when before is null, -1 (front) when
    /// before is not among the references.
    int addReference(IModelObject *reference, IModelObject *before);
    /// Adds a reference at index (0..referenceSize()), as addReference() does before the
    /// reference at index; undo takes out exactly this one.
    void insertReference(int index, IModelObject *reference);
    void removeReference(int index);
    void removeReference(IModelObject *reference);

Q_SIGNALS:
    void onStateChanged();
    void onDisplayChanged();
    void onPropertyChanged();
    void onGeometryChanged();
    void onParameterChanged();
    void onChildOrderChanged();
    void onChildInserted();
    void onChildRemoved();
    void onReferenceInserted();
    void onReferenceRemoved();
    void onDestroyed();
    void onError(const QString &description);
    void onWarning(const QString &description);

protected:
    QList<IModelObject *> m_children;
    QList<IModelObject *> m_references;
    QList<IModelObject *> m_referrers;
    QRgb m_color;

private:
    /// Where this object last stood among its parent's children, kept relative to the parent's
    /// m_origin so that insertions and removals at the front leave it valid. Always verified
    /// before use, so a stale value only costs a search; the arithmetic wraps. It sits in the gap
    /// after m_color, as the other bookkeeping sits after the flags: an object takes 160 bytes.
    mutable quint32 m_slot = 0;

protected:
    QString m_name;
    QImage m_icon;
    bool m_created;
    bool m_destroying;

private:
    void unlinkFromParent(IModelObject *parent);
    void linkToParent(IModelObject *parent, IModelObject *before);
    /// read(), write(), destroy() and the reference passes nest once per tree level, so their
    /// own frames stay small: the work with locals of any size lives in these.
    Q_NEVER_INLINE qint32 readRecordHeader(IModelStream *stream);
    Q_NEVER_INLINE IModelObject *childForRecord(IModelStream *stream, qint32 index);
    Q_NEVER_INLINE void removeSurplusChildren(qint32 count);
    Q_NEVER_INLINE void writeRecordHeader(IModelStream *stream, bool recursive);
    Q_NEVER_INLINE static void writeClassName(IModelStream *stream, const IModelObject *object);
    Q_NEVER_INLINE void writeOwnReferences(IModelStream *stream);
    Q_NEVER_INLINE bool readOwnReferences(IModelStream *stream, const CStreamVersion &version);
    Q_NEVER_INLINE CModelOperation *beginDestroy();
    Q_NEVER_INLINE void finishDestroy(CModelOperation *operation);
    void removeReferrer(IModelObject *referrer, bool unique);
    /// Puts Qt's child list in the order the children are about to be removed.
    void prepareRemovalOfAll(bool lastFirst);

    friend class CTrackedLocation;

    /// Consecutive removals of the object last in Qt's child list.
    quint8 m_backRemovals = 0;
    quint32 m_origin = 0;
    /// The entry that the CTrackedLocations of this object share, while records hold any.
    CTrackedLocation::Data *m_tracking = nullptr;
};

#endif // DOCMODEL_IMODELOBJECT_H

// SPDX-License-Identifier: MIT
// The model object hosts derive from. Over 400 lines as one header on purpose: it is one class,
// and each member is documented where it is declared, which is where a deriving host reads it.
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
///
/// The change hooks take as source the object at which the change happened, unchanged at every
/// level. A forwarding hook calls the same hook of the parent first and then emits its own
/// signal, so a change of X under P under the document D runs the hooks at X, P, D and emits the
/// signals at D, P, X. The reference... twins then run at each referrer of the changed object, in
/// the order the referrers added their references; they do nothing and emit nothing by default
/// and do not forward. An override that still wants the forwarding and the signal calls the base.
class DOCMODEL_EXPORT IModelObject : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IModelObject)

public:
    /// A detached object: no parent, a null name, a null icon and the colour 0xff7a7a7a.
    IModelObject();
    /// A detached object with icon and a null name.
    explicit IModelObject(const QImage &icon);
    /// A detached object with name and icon. Also sets the object name from the name, through its
    /// 8-bit form.
    IModelObject(const QString &name, const QImage &icon);
    /// Deletes the children with the object, as QObject does, but unlinks nothing: the parent's
    /// list and the references on either side keep pointing here. Use destroy() for an object
    /// that is part of a tree.
    ~IModelObject() override;

    /// Runs at the end of insertInto(), once the object stands in its parent's child list and
    /// before childInserted() reaches the parent; without a parent it is all insertInto() does.
    /// An object that a file or an undone deletion re-creates hears it before its own record is
    /// read back, so its name and children are not there yet. Does nothing by default.
    virtual void afterCreate();
    /// Runs first when destroy() starts on this object, inside the deletion's operation: before
    /// the referrers drop their references, before the children are destroyed (each hears its
    /// own beforeDestroy() then) and before the object leaves its parent. Does nothing by default.
    virtual void beforeDestroy();

    /// A change of the object's state, which the library never makes itself: the host announces
    /// it with notifyStateChanged() after making it. stateChanged() runs at the object and each
    /// ancestor, forwarding first and then emitting onStateChanged(); referenceStateChanged()
    /// then runs at each referrer.
    ///@{
    virtual void stateChanged(IModelObject *source);
    virtual void referenceStateChanged(IModelObject *source);
    ///@}
    /// A change of what shows: the name, the colour or the icon, announced after the new value is
    /// stored (also by read() when the name or colour read differ, and by the host's
    /// notifyDisplayChanged()). displayChanged() runs at the object and each ancestor, forwarding
    /// first and then emitting onDisplayChanged(); referenceDisplayChanged() then runs at each
    /// referrer.
    ///@{
    virtual void displayChanged(IModelObject *source);
    virtual void referenceDisplayChanged(IModelObject *source);
    ///@}
    /// Changes of the host's properties, geometry and parameters, which the library never makes
    /// itself: the host announces them with notifyPropertyChanged(), notifyGeometryChanged() and
    /// notifyParameterChanged() after making them. propertyChanged(), geometryChanged() and
    /// parameterChanged() run at the object and each ancestor, forwarding first and then emitting
    /// onPropertyChanged(), onGeometryChanged() and onParameterChanged(); their reference...
    /// twins then run at each referrer.
    ///@{
    virtual void propertyChanged(IModelObject *source);
    virtual void referencePropertyChanged(IModelObject *source);
    virtual void geometryChanged(IModelObject *source);
    virtual void referenceGeometryChanged(IModelObject *source);
    virtual void parameterChanged(IModelObject *source);
    virtual void referenceParameterChanged(IModelObject *source);
    ///@}
    /// A new child of source, announced after child stands in source's list: by insertInto()
    /// after the child's afterCreate(), by moveTo() and appendChild() at the new parent.
    /// childInserted() runs at source and each ancestor, forwarding first and then emitting
    /// onChildInserted(); referenceChildInserted() then runs at each referrer of source.
    ///@{
    virtual void childInserted(IModelObject *source, IModelObject *child);
    virtual void referenceChildInserted(IModelObject *source, IModelObject *child);
    ///@}
    /// A child about to leave source, announced while it still stands in source's list, before it
    /// is removed: by moveTo() before the move, by destroy() once the child has lost its
    /// children, references and referrers. childRemoved() runs at source and each ancestor,
    /// forwarding first and then emitting onChildRemoved(); referenceChildRemoved() then runs at
    /// each referrer of source.
    ///@{
    virtual void childRemoved(IModelObject *source, IModelObject *child);
    virtual void referenceChildRemoved(IModelObject *source, IModelObject *child);
    ///@}
    /// A new reference of source, announced after both source's reference list and the back-links
    /// of reference are updated. Runs at source and each ancestor, forwarding first and then
    /// emitting onReferenceInserted(); the referrers hear nothing. Runs inside an operation, so
    /// that records made by reacting code join one undo entry.
    virtual void referenceInserted(IModelObject *source, IModelObject *reference);
    /// A reference of source removed, announced after both lists are updated. Runs at source and
    /// each ancestor, forwarding first and then emitting onReferenceRemoved(); the referrers hear
    /// nothing.
    virtual void referenceRemoved(IModelObject *source, IModelObject *reference);
    /// A message about source, which changes nothing: the host sends it with notifyError() or
    /// notifyWarning(), the library never does. Runs at source and each ancestor, forwarding
    /// first and then emitting onError() or onWarning() with the same description; the referrers
    /// hear nothing.
    ///@{
    virtual void error(IModelObject *source, const QString &description);
    virtual void warning(IModelObject *source, const QString &description);
    ///@}

    /// Moves child, a model object, to the end of this object's children, as moveTo(this,
    /// nullptr) does.
    virtual void appendChild(QObject *child);
    /// Destroys a model object; equivalent to child->destroy().
    virtual void destroyChild(QObject *child);
    /// Recorded edit: stores the name, then announces a display change. The undo text is
    /// `Rename "old name"`. The QObject object name stays as the constructor set it. An equal
    /// name changes nothing.
    virtual void setName(const QString &name);
    /// The name that setName() and the files keep; null unless the constructor or an edit gave
    /// one.
    virtual QString name() const;
    /// The icon, which is neither recorded nor saved. It is kept beside the object, not in a
    /// member: derived classes read it here and replace it with setIcon().
    virtual const QImage &icon() const;
    /// Replaces the icon and announces a display change (not recorded).
    virtual void setIcon(const QImage &icon);

    /// Extension points for derived classes; the library never calls them and gives them no
    /// meaning. By default the two values are 0, extensionFlag() and extensionCheck() are true,
    /// extensionOption() and extensionTest() false, invalidReason() is "Reason for invalid is
    /// unknown" and extensionAction() does nothing.
    ///@{
    virtual int extensionValue();
    virtual int extensionValueFor(int value);
    virtual bool extensionFlag();
    virtual bool extensionCheck();
    virtual QString invalidReason();
    virtual bool extensionOption();
    virtual void extensionAction(int value);
    virtual bool extensionTest(int value);
    ///@}

    /// Destroys every child and removes every reference, as one operation. The children are
    /// made ready to go last first, as destroy() does with each, and then leave together: the
    /// document's observers hear one removal of all the rows; undo brings each child back.
    virtual void removeAll();

    /// Object records. A derived class that stores data of its own overrides read() and write()
    /// and calls the base operation from inside, reading exactly what it wrote. A reader that
    /// meets data it cannot take marks the stream failed (IModelStream::setFailed()) and stops.
    ///
    /// read() takes this object's record, and its children's when the record holds them, into
    /// this object: a child of the class named at its index is reused, any other is created
    /// through IModelObjectFactory::create() and inserted with insertInto(), surplus children are
    /// destroyed. version is the host's format version of the file. progress is stepped once per
    /// record.
    virtual void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress);
    /// Writes this object's record (name, colour) and, when recursive, each child's class name
    /// and record after it. progress is stepped once per record, after the record.
    virtual void write(IModelStream *stream, IProgressBase *progress, bool recursive);
    /// 1, plus the objects of the subtree when recursive: the number of steps a recursive write()
    /// reports.
    virtual int objectCount(bool recursive) const;
    /// Writes the references of this object and then of its subtree, in pre-order, each as its
    /// location in the document. The tree must stand in a document.
    virtual void writeReferences(IModelStream *stream);
    /// Reads back what writeReferences() wrote, once the whole tree is read: references missing
    /// at their index are added with addReference() and surplus ones removed, so the reference
    /// hooks run. A location that finds no object marks the stream failed.
    virtual void readReferences(IModelStream *stream, const CStreamVersion &version);

    /// Sibling order used by sortChildren(): by name, case-sensitively.
    virtual bool lessThan(const IModelObject *other) const;

    /// Whether child may become a child of this object through the editing front ends: drops on
    /// CModelItemModel and CDocumentBase::paste() refuse a parent that says no. True by default.
    /// The edits themselves (insertInto(), moveTo()), reading and undo do not ask: a file or an
    /// undo restores what was there. child is the object that would arrive, which for a paste
    /// is the copy, not yet in any tree.
    virtual bool acceptsChild(const IModelObject *child) const;

    /// The colour, as ARGB; 0xff7a7a7a until one is set.
    QRgb color() const { return m_color; }
    /// Recorded edit: stores the colour, then announces a display change. The undo text is
    /// `Color "name"`. An equal colour changes nothing.
    void setColor(QRgb color);

    /// The document at the root of this object's tree, or null.
    ///@{
    CDocumentBase *document();
    const CDocumentBase *document() const;
    ///@}

    /// The parent in the tree (the QObject parent), or null for a detached object or a document.
    IModelObject *parentObject() const;
    /// The index in the parent's child list, or -1 without a parent.
    int indexInParent() const;
    /// The number of children; child() takes 0 to childSize() - 1.
    int childSize() const { return int(m_children.size()); }
    /// The child at index, which must be in range.
    ///@{
    IModelObject *child(int index);
    const IModelObject *child(int index) const;
    ///@}
    /// The index of child among the children, or -1 when it is not one of them.
    int childIndex(IModelObject *child) const;
    /// The first direct child, in sibling order, whose name() equals name (case-sensitive, a null
    /// name equal to an empty one), or null. Unlike QObject::findChild() it looks at one level.
    ///@{
    IModelObject *findChild(const QString &name);
    const IModelObject *findChild(const QString &name) const;
    ///@}
    /// Whether object lies anywhere below this one; no object is its own descendant.
    bool hasDescendant(IModelObject *object) const;

    /// The number of references, a reference held twice counting twice.
    int referenceSize() const { return int(m_references.size()); }
    /// The reference at index, which must be in range (0 to referenceSize() - 1).
    ///@{
    IModelObject *reference(int index);
    const IModelObject *reference(int index) const;
    ///@}
    /// The index of the first occurrence of reference, or -1.
    int referenceIndex(IModelObject *reference) const;
    /// A snapshot of the objects that refer to this one, in the order they added their references.
    QListIterator<IModelObject *> referrers() const;

    /// Announce a change of this object: its own hook runs the chain up to the document, then
    /// every referrer hears the sideways hook. A change is announced once it is made, a child's
    /// removal while the child is still there. The library's edits announce display and child
    /// changes themselves; state, property, geometry and parameter changes are the host's to
    /// announce, and their notifiers also tell the document's observers and make it modified.
    /// The host's notifyDisplayChanged() tells the observers IModelObserver::CHANGE_DISPLAY (the
    /// library's own display edits tell their own kind instead) and leaves isModified() alone.
    ///@{
    void notifyStateChanged();
    void notifyDisplayChanged();
    void notifyPropertyChanged();
    void notifyGeometryChanged();
    void notifyParameterChanged();
    void notifyChildInserted(IModelObject *child);
    void notifyChildRemoved(IModelObject *child);
    ///@}
    /// Announce through this object's hook alone: the chain up to the document runs and no
    /// referrer hears anything. The library's reference edits call the two reference hooks
    /// themselves.
    ///@{
    void notifyReferenceInserted(IModelObject *reference);
    void notifyReferenceRemoved(IModelObject *reference);
    void notifyError(const QString &description);
    void notifyWarning(const QString &description);
    ///@}

    /// A change of place: parent null detaches, before null appends, a before that is not a
    /// child of parent puts the object first. childRemoved() reaches the old parent while the
    /// object still stands there, childInserted() the new parent once it stands there. Not
    /// recorded, unless the document's stack records moves and the object stays in the document.
    ///
    /// A parent that is this object or lies below it is refused: nothing changes and nothing is
    /// announced. A move to the place where the object already stands is announced as any move,
    /// but records nothing and leaves isModified() alone.
    ///
    /// References stay inside one tree. When the object leaves its tree (detached, or moved into
    /// another document or detached tree), the references between its subtree and the rest of
    /// the old tree go first, each announced as removeReference() announces it but not recorded,
    /// as the move itself is not: those of the subtree's objects, and those that objects outside
    /// hold to it. References inside the subtree stay.
    void moveTo(IModelObject *parent, IModelObject *before);
    /// Stable sort of the children by lessThan(); emits onChildOrderChanged(), also when nothing
    /// moved. No hook runs, and neither the parent nor the referrers hear of it. Recorded only
    /// when the document's stack records moves.
    void sortChildren();
    /// Puts the children in another order: order[i] is the index, before the call, of the child
    /// that goes to index i, a permutation of 0..childSize() - 1 (anything else changes nothing).
    /// Announced and recorded as sortChildren() is.
    void reorderChildren(const QVector<int> &order);

    /// Recorded edits. insertInto() takes an object that has no parent yet; destroy() deletes the
    /// object, so the caller's pointer is invalid afterwards.
    ///
    /// insertInto() puts this object into parent, which owns it from then on, in front of before
    /// (at the end when before is null, first when it is not a child of parent). The object is
    /// linked first; then afterCreate() runs on it and childInserted() on parent. With parent
    /// null only afterCreate() runs. The undo text is `Create name`.
    void insertInto(IModelObject *parent, IModelObject *before);
    /// Unlinks this object and its subtree from everything and deletes them, as one undo entry
    /// (`Delete name`) with one record that re-creates the whole subtree as one insertion. First,
    /// for the object and then each child, first to last, and each child's subtree the same
    /// way: beforeDestroy(); the referrers drop their references to it; the subtree below it is
    /// done; its own references go; childRemoved() reaches its parent while it still stands
    /// there. Then the object leaves its parent with its subtree, which the document's observers
    /// hear as one removal; last the objects below it, then the object itself, emit onDestroyed()
    /// and are deleted, children before their parents. A call while the object is already being
    /// destroyed does nothing.
    void destroy();
    /// Recorded edit: adds reference before the first occurrence of before, and a back-link of
    /// it. Returns the index used: before's index, the old size when before is null, -1 (front)
    /// when before is not among the references. A null reference, or one outside this object's
    /// tree (another document, a detached object), is refused: nothing changes and the result
    /// is -1.
    int addReference(IModelObject *reference, IModelObject *before);
    /// Adds a reference at index (0..referenceSize()), as addReference() does before the
    /// reference at index; undo takes out exactly this one. An index out of range (asserted in
    /// debug builds) and the references addReference() refuses change nothing.
    void insertReference(int index, IModelObject *reference);
    /// Recorded edit: removes the reference at index, which must be in range, and one back-link
    /// of it; then referenceRemoved() runs.
    void removeReference(int index);
    /// Recorded edit: removes the first occurrence of reference, which must be among the
    /// references, as removeReference(referenceIndex(reference)) does.
    void removeReference(IModelObject *reference);

Q_SIGNALS:
    /// Emitted by the default stateChanged() of the object and of each ancestor, after the change
    /// the host announced: the document's signal first, the changed object's last.
    void onStateChanged();
    /// Emitted by the default displayChanged() of the object and of each ancestor, after the new
    /// name, colour or icon is stored: the document's signal first, the changed object's last.
    void onDisplayChanged();
    /// Emitted by the default propertyChanged(), geometryChanged() and parameterChanged() of the
    /// object and of each ancestor, after the change: the document's signal first, the changed
    /// object's last.
    ///@{
    void onPropertyChanged();
    void onGeometryChanged();
    void onParameterChanged();
    ///@}
    /// Emitted by sortChildren() and reorderChildren() on this object alone, once the new order
    /// stands; no hook runs for it.
    void onChildOrderChanged();
    /// Emitted by the default childInserted() of the parent and of each ancestor, once the new
    /// child stands in the parent's list: the document's signal first, the parent's last.
    void onChildInserted();
    /// Emitted by the default childRemoved() of the parent and of each ancestor, while the child
    /// still stands in the parent's list: the document's signal first, the parent's last.
    void onChildRemoved();
    /// Emitted by the default referenceInserted() and referenceRemoved() of the referring object
    /// and of each ancestor, after both lists are updated: the document's signal first, the
    /// referring object's last.
    ///@{
    void onReferenceInserted();
    void onReferenceRemoved();
    ///@}
    /// Emitted by destroy() on the object itself, after its subtree is gone and it has left its
    /// parent: the last thing before the deletion's operation ends and the object is deleted.
    void onDestroyed();
    /// Emitted by the default error() and warning() of the object and of each ancestor, with the
    /// description the host sent: the document's signal first, the object's last.
    ///@{
    void onError(const QString &description);
    void onWarning(const QString &description);
    ///@}

protected:
    /// Marks the object as listened to once anything connects to one of the signals declared
    /// here: the hooks emit them from then on, and skip the emission while nothing ever
    /// listened, which no receiver can tell apart. A receiver of QObject's signals, of a
    /// document's other signals or of a derived class's own turns nothing on. A derived class
    /// that overrides it calls this one.
    void connectNotify(const QMetaMethod &signal) override;

    /// The children, in sibling order; each has this object as QObject parent, which owns it.
    /// Only the library's edits change the list.
    QList<IModelObject *> m_children;
    /// The objects this one refers to, in order; not owned.
    QList<IModelObject *> m_references;
    /// The objects that refer to this one, once per reference they hold, in the order they added
    /// them; not owned.
    QList<IModelObject *> m_referrers;
    /// The colour, as ARGB.
    QRgb m_color;
    /// Set by the first insertInto() and never reset; the library does not read it.
    bool m_created = false;
    /// Set when destroy() starts, so that a second destroy() of the object returns at once.
    bool m_destroying = false;

private:
    // Read by every hook and every removal; with the flags above they fill the gap after m_color.
    // Consecutive removals of the object last in Qt's child list (a few at most).
    quint8 m_backRemovals : 7;
    // Whether the object has an entry among the icons kept beside the objects.
    quint8 m_hasIcon : 1;
    // Whether anything ever connected to one of this object's signals (connectNotify()).
    quint8 m_heard = 0;

protected:
    /// The name; setName() changes it as a recorded edit, read() as the record says.
    QString m_name;
    // Most objects never get an icon, so it is not a member: the library keeps the icons that
    // are set beside the objects, and derived classes read and replace it through icon() and
    // setIcon().

private:
    void storeIcon(const QImage &icon);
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
    void addFoundReference(CDocumentBase *document, IModelObject *target, IModelObject *before);
    Q_NEVER_INLINE CModelOperation *beginDestroy();
    /// The first pass of a deletion, over the whole subtree: beforeDestroy(), references on
    /// either side, childRemoved() at the parent. Nothing leaves the tree yet.
    void prepareDestroy();
    Q_NEVER_INLINE void dropReferrers();
    Q_NEVER_INLINE void dropReferences();
    Q_NEVER_INLINE void recordDestroy(CModelOperation *operation, IModelObject *parent);
    Q_NEVER_INLINE void finishDestroy(CModelOperation *operation);
    /// Deletes the subtree below this object, which has left the document.
    void releaseDescendants();
    void removeReferrer(IModelObject *referrer, bool unique);
    /// notifyDisplayChanged() without the observers, for edits that told them their own kind.
    void announceDisplayChanged();
    /// What read() announces when the name or colour it read differ from these.
    void announceReadState(const QString &oldName, QRgb oldColor);
    void linkReference(int index, IModelObject *reference);
    /// removeReference(), with its undo record only when record is true.
    void takeReference(int index, bool record);
    /// Before the subtree of this object changes trees: removes the references between it and
    /// the rest of its tree.
    void dropReferencesAcross();
    /// Puts Qt's child list in the order the children are about to be removed.
    void prepareRemovalOfAll(bool lastFirst);
    // After the children were put in a new order: each one's slot is its new place.
    void renumberChildSlots();
    /// Asks for the blocks apart from the object that removing and deleting it reads: its QObject
    /// part and its name.
    static void prefetchParts(const IModelObject *object);

    friend class CTrackedLocation;
    friend class CDocumentBase;
    friend class CDestroyUndo;
    friend class CLocalUndo;

    // Where the object stands and who tracks it; kept so that an object takes 160 bytes.
    struct Bookkeeping
    {
        // Where this object last stood among its parent's children, kept relative to the
        // parent's origin so that insertions and removals at the front leave it valid. Always
        // verified before use, so a stale value only costs a search; the arithmetic wraps.
        mutable quint32 slot = 0;
        quint32 origin = 0;
        // The entry that the CTrackedLocations of this object share, while records hold any.
        CTrackedLocation::Data *tracking = nullptr;
    };
    Bookkeeping m_bookkeeping;
};

#endif // DOCMODEL_IMODELOBJECT_H

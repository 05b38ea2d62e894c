// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_MODELLOCATION_H
#define DOCMODEL_MODELLOCATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QVector>

class CDocumentBase;
class CStreamVersion;
class IModelObject;
class IModelStream;

/// The path of child indices from a document down to an object, leaf first. A location is a
/// position, not an identity: it finds whatever object stands there when it is resolved, which is
/// how undo records and files find objects again after they were deleted and re-created.
///
///     CModelLocation location(object);
///     ...
///     if (IModelObject *found = location.resolve(document))   // whatever stands there now
///         ...
///
/// A record that must find the very object it was made for keeps a CTrackedLocation instead.
class DOCMODEL_EXPORT CModelLocation
{
public:
    /// The empty path, which resolves to the document itself.
    CModelLocation();
    /// child must stand in a tree rooted in a document.
    explicit CModelLocation(const IModelObject *child);
    /// Copies the path; copies are cheap, as they share the indices.
    ///@{
    CModelLocation(const CModelLocation &other) = default;
    CModelLocation &operator=(const CModelLocation &other) = default;
    ///@}
    virtual ~CModelLocation();

    /// Writes the path as a qint32 count followed by the indices, leaf first, each a qint32.
    void write(IModelStream *stream) const;
    /// Writes the location of object, as CModelLocation(object).write(stream) does, without
    /// building one.
    static void write(IModelStream *stream, const IModelObject *object);
    /// Appends the indices read. A negative count or data that ends early marks the stream failed.
    void read(IModelStream *stream, const CStreamVersion &version);
    /// The object at this path below document, or null when the path does not fit the tree.
    IModelObject *resolve(CDocumentBase *document) const;

    /// The child indices, leaf first: the first is the object's index in its parent, the last
    /// the index in the document of the ancestor just below it.
    const QVector<int> &indices() const { return m_indices; }

private:
    QVector<int> m_indices;
};

#endif // DOCMODEL_MODELLOCATION_H

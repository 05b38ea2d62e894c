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
class DOCMODEL_EXPORT CModelLocation
{
public:
    CModelLocation();
    /// child must stand in a tree rooted in a document.
    explicit CModelLocation(const IModelObject *child);
    CModelLocation(const CModelLocation &other) = default;
    CModelLocation &operator=(const CModelLocation &other) = default;
    virtual ~CModelLocation();

    void write(IModelStream *stream) const;
    /// Writes the location of object, as CModelLocation(object).write(stream) does, without
    /// building one.
    static void write(IModelStream *stream, const IModelObject *object);
    /// Appends the indices read. A negative count or data that ends early marks the stream failed.
    void read(IModelStream *stream, const CStreamVersion &version);
    /// The object at this path below document, or null when the path does not fit the tree.
    IModelObject *resolve(CDocumentBase *document) const;

    const QVector<int> &indices() const { return m_indices; }

private:
    QVector<int> m_indices;
};

#endif // DOCMODEL_MODELLOCATION_H

// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TRACKEDLOCATION_H
#define DOCMODEL_TRACKEDLOCATION_H

#include <docmodel/docmodel_export.h>

class CDocumentBase;
class CModelLocation;
class IModelObject;

/// Where an undo record finds its object again. Unlike a CModelLocation, which names a position,
/// it follows the object it was made for through every change of place (moveTo(), appendChild(),
/// sortChildren(), insertions and removals of siblings), and after the object was deleted and the
/// deletion undone it finds the object re-created in its place. Records of the host that keep
/// objects hold one of these, so that undo never touches the wrong object.
///
///     CTrackedLocation m_location;          // in a record: m_location(object)
///     ...
///     if (IModelObject *object = m_location.resolve(document))
///         object->setName(m_oldName);
///
/// Copies share one entry: the cost of keeping locations true is one small entry per object that
/// records hold, and nothing for an object that none holds, nor for any change of place. Used on
/// the thread of its document.
class DOCMODEL_EXPORT CTrackedLocation
{
public:
    /// A null location, which resolves to nothing.
    CTrackedLocation();
    /// Follows object, which is not null; it resolves only while the object stands in the
    /// document asked.
    explicit CTrackedLocation(IModelObject *object);
    /// The copy shares the entry, so it follows the same object.
    ///@{
    CTrackedLocation(const CTrackedLocation &other);
    CTrackedLocation &operator=(const CTrackedLocation &other);
    ///@}
    /// The entry goes with its last copy.
    ~CTrackedLocation();

    /// Whether this is a null location: made by the default constructor, returned by find() for
    /// an object that no record holds, or copied from one.
    bool isNull() const { return m_data == nullptr; }
    /// The object, when it stands in document now; null when it was deleted (and the deletion not
    /// undone) or has left document.
    IModelObject *resolve(const CDocumentBase *document) const;
    /// The object wherever it is, or null once it was deleted.
    IModelObject *object() const;

    /// For records that re-create a deleted object: the location that records hold of object, or
    /// a null one when none holds any. It lasts as long as a copy of it does.
    static CTrackedLocation find(const IModelObject *object);
    /// Lets a location whose object was deleted follow object, which takes its place. Does
    /// nothing when the location still has its object or object is already followed.
    void bind(IModelObject *object);

    /// Equal when they share one entry: locations made for the same object do, and so do their
    /// copies.
    ///@{
    bool operator==(const CTrackedLocation &other) const { return m_data == other.m_data; }
    bool operator!=(const CTrackedLocation &other) const { return m_data != other.m_data; }
    ///@}

    /// The entry that copies share; opaque.
    struct Data;

private:
    Data *m_data;
};

#endif // DOCMODEL_TRACKEDLOCATION_H

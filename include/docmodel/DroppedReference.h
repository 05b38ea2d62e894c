// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_DROPPEDREFERENCE_H
#define DOCMODEL_DROPPEDREFERENCE_H

#include <docmodel/IModelObject.h>

#include <QtCore/QPointer>
#include <QtCore/QString>

/// A reference that a paste could not keep, for the host to show: the pasted object that held
/// it, its place in that object's list as copied, and the object it referred to as the copy
/// described it. CDocumentBase::droppedReferences() lists those of the last paste.
///
///     for (const CDroppedReference &lost : document->droppedReferences())
///         report(lost.object->name(), lost.name);
struct CDroppedReference
{
    /// The pasted object that lost the reference; null once that object is gone (an undo).
    QPointer<IModelObject> object;
    /// The index the reference had in the copied object's reference list.
    int index = -1;
    /// The class name of the object referred to, when it was copied.
    QString className;
    /// The name of the object referred to, when it was copied.
    QString name;
};

#endif // DOCMODEL_DROPPEDREFERENCE_H

// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_OPERATION_H
#define DOCMODEL_OPERATION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QObject>

#include <memory>

class IModelObject;

/// Groups the changes made during its lifetime into one operation of the object's document:
/// when it is the outermost one, they land as one undo entry named after the first record.
///
///     {
///         COperation group(document);
///         a->setName(...);
///         b->setColor(...);
///     }   // one entry
///
/// It lives on the call stack; groups end in the reverse order of their beginning.
class DOCMODEL_EXPORT COperation : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(COperation)

public:
    /// Begins the group in object's document; an object in no document gives a group that
    /// records nothing.
    explicit COperation(IModelObject *object);
    /// A named group: its entry bears text instead of the first record's text. An empty text
    /// behaves as the one-argument constructor.
    COperation(IModelObject *object, const QString &text);
    /// Ends the group: as the outermost operation, its records land as one entry.
    ~COperation() override;

    /// What the group keeps behind its members: the operation it began; opaque.
    struct Private;

private:
    const std::unique_ptr<Private> m_private;
};

#endif // DOCMODEL_OPERATION_H

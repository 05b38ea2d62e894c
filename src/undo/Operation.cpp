// SPDX-License-Identifier: MIT
#include <docmodel/Operation.h>

#include <docmodel/EditScope.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>

struct COperation::Private
{
    // Dereferences object for its document, so object must not be null.
    Private(IModelObject *object, const QString &text)
        : operation(object->document(), text)
    { }

    // Held by value: the edit scope opens when this struct is made and ends when it is destroyed.
    CEditScope operation;
};

COperation::COperation(IModelObject *object)
    : m_private(new Private(object, QString()))
{ }

COperation::COperation(IModelObject *object, const QString &text)
    : m_private(new Private(object, text))
{ }

COperation::~COperation() = default;

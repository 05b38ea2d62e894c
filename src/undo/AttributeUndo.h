// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_ATTRIBUTEUNDO_H
#define DOCMODEL_ATTRIBUTEUNDO_H

#include <docmodel/IModelObject.h>
#include <docmodel/ValueUndo.h>

#include <QtCore/QString>
#include <QtGui/QRgb>

// The records of the name and the colour of an object.
using CTextUndo = CValueUndo<IModelObject, QString, &IModelObject::setName>;
using CColorUndo = CValueUndo<IModelObject, QRgb, &IModelObject::setColor>;

#endif // DOCMODEL_ATTRIBUTEUNDO_H

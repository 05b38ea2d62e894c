// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_DOCMODEL_H
#define DOCMODEL_DOCMODEL_H

// Every public class of the library.

#include <docmodel/docmodel_export.h>
#include <docmodel/docmodel_version.h>

#include <docmodel/IModelObject.h>
#include <docmodel/IModelObjectFactory.h>

#include <docmodel/IModelStream.h>
#include <docmodel/IProgressBase.h>
#include <docmodel/ModelLocation.h>
#include <docmodel/QtDataStream.h>
#include <docmodel/StreamVersion.h>
#include <docmodel/TrackedLocation.h>

#include <docmodel/CompositeUndo.h>
#include <docmodel/EditScope.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/ModelOperationStack.h>
#include <docmodel/ModelOperationStackGroup.h>
#include <docmodel/Operation.h>
#include <docmodel/UndoOperation.h>
#include <docmodel/ValueUndo.h>

#include <docmodel/DocumentBase.h>
#include <docmodel/DroppedReference.h>
#include <docmodel/IModelObserver.h>

#include <docmodel/ModelItemModel.h>
#include <docmodel/PropertyItemModel.h>
#include <docmodel/UndoHistoryModel.h>

#endif // DOCMODEL_DOCMODEL_H

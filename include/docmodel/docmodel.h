#ifndef DOCMODEL_DOCMODEL_H
#define DOCMODEL_DOCMODEL_H

// Every public class of the library.

#include "docmodel_export.h"

#include "IModelObject.h"
#include "IModelObjectFactory.h"

#include "IModelStream.h"
#include "IProgressBase.h"
#include "ModelLocation.h"
#include "QtDataStream.h"
#include "StreamVersion.h"

#include "CompositeUndo.h"
#include "ModelOperation.h"
#include "ModelOperationStack.h"
#include "Operation.h"
#include "UndoOperation.h"

#include "DocumentBase.h"

#endif // DOCMODEL_DOCMODEL_H

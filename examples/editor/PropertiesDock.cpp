// SPDX-License-Identifier: MIT
// The properties dock of the editor window: the current object's class, its properties in a
// table that edits them with Qt's standard delegates, and its references.

#include "EditorWindow.h"

#include <docmodel/IModelObject.h>
#include <docmodel/ModelItemModel.h>
#include <docmodel/PropertyItemModel.h>

#include <QtWidgets/QDockWidget>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

namespace {

QString names(const QList<IModelObject *> &objects)
{
    QStringList list;
    for (const IModelObject *object : objects)
        list.append(object->name());
    return list.isEmpty() ? CEditorWindow::tr("none") : list.join(QStringLiteral(", "));
}

} // namespace

void CEditorWindow::createPropertiesDock()
{
    auto *properties = new QWidget;
    auto *form = new QFormLayout(properties);
    m_classLabel = new QLabel;
    // The model follows the object's edits, undo and redo by itself; the window only tells it
    // which object is current.
    // [guide:properties]
    m_propertyModel = new CPropertyItemModel(nullptr, this);
    m_propertyView = new QTableView;
    m_propertyView->setObjectName(QStringLiteral("propertyView"));
    m_propertyView->setModel(m_propertyModel);
    // [guide:end]
    m_propertyView->verticalHeader()->hide();
    m_propertyView->horizontalHeader()->setStretchLastSection(true);
    m_propertyView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_propertyView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_propertyView->setEditTriggers(QAbstractItemView::DoubleClicked
                                    | QAbstractItemView::EditKeyPressed
                                    | QAbstractItemView::AnyKeyPressed);
    m_propertyView->setMinimumHeight(150);
    m_referencesLabel = new QLabel;
    m_referencesLabel->setWordWrap(true);
    m_referrersLabel = new QLabel;
    m_referrersLabel->setWordWrap(true);
    form->addRow(tr("Class:"), m_classLabel);
    form->addRow(m_propertyView);
    form->addRow(tr("Refers to:"), m_referencesLabel);
    form->addRow(tr("Referred to by:"), m_referrersLabel);
    auto *propertiesDock = new QDockWidget(tr("Properties"), this);
    propertiesDock->setObjectName(QStringLiteral("propertiesDock"));
    propertiesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    propertiesDock->setWidget(properties);
    addDockWidget(Qt::RightDockWidgetArea, propertiesDock);
}

void CEditorWindow::updateProperties()
{
    IModelObject *current = currentObject();
    // [guide:property-object]
    // A new object is a reset of the table, which would close an open editor of the same one.
    if (m_propertyModel->object() != current)
        m_propertyModel->setObject(current);
    // [guide:end]
    m_classLabel->setText(current ? QLatin1String(current->metaObject()->className()) : QString());
    if (!current) {
        m_referencesLabel->clear();
        m_referrersLabel->clear();
        return;
    }
    QList<IModelObject *> references;
    for (int i = 0; i < current->referenceSize(); ++i)
        references.append(current->reference(i));
    QList<IModelObject *> referrers;
    for (QListIterator<IModelObject *> it = current->referrers(); it.hasNext();)
        referrers.append(it.next());
    m_referencesLabel->setText(names(references));
    m_referrersLabel->setText(names(referrers));
}

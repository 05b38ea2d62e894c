// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_PROPERTYITEMMODEL_H
#define DOCMODEL_PROPERTYITEMMODEL_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>

class IModelObject;

/// A table model of one object's properties, for the properties panel of an editor: a row for
/// the name, one for the colour, and one for each Q_PROPERTY that the object's class and its
/// bases declare below IModelObject, in declaration order, base classes first. Column 0 holds the
/// property's name, column 1 its value. Editing a value calls the property's WRITE accessor, so a
/// setter built on CValueEdit makes every edit through a view an undo entry; the name and the
/// colour go through setName() and setColor().
///
///     CPropertyItemModel properties(shape);
///     tableView->setModel(&properties);   // the standard delegates edit the values
///
/// The model reads every value from the object when asked and keeps only the values it last
/// announced, to tell which rows a change touched. It follows the object's own change signals
/// (those of IModelObject, which undo, redo and the host's notify...() calls emit, and the NOTIFY
/// signals of its properties) with one dataChanged() for each row whose value differs, and
/// nothing for a signal that changed none. A change the host makes without announcing it shows
/// only when the view reads again. When the object is deleted, by destroy() or with its
/// document, the model loses all its rows. It does not own the object.
class DOCMODEL_EXPORT CPropertyItemModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY(CPropertyItemModel)

public:
    /// The two columns.
    enum Column {
        /// The property's name, as the meta-object spells it ("name", "color", "width").
        NameColumn = 0,
        /// Its value.
        ValueColumn = 1
    };

    /// A model of object's properties (null for none: no rows); it does not own the object.
    explicit CPropertyItemModel(IModelObject *object = nullptr, QObject *parent = nullptr);
    ~CPropertyItemModel() override;

    /// The object shown; null for none, and after it was deleted.
    IModelObject *object() const;
    /// Shows another object (null for none), as one reset.
    void setObject(IModelObject *object);

    /// The name of the property of row ("name", "color", then the Q_PROPERTYs); empty for a row
    /// out of range. The row of a property name, or -1.
    ///@{
    QByteArray propertyName(int row) const;
    int rowOf(const QByteArray &propertyName) const;
    ///@}

    /// One row per property while there is an object, two columns; no row has children.
    ///@{
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    ///@}
    /// Column 0: Qt::DisplayRole the property's name. Column 1: Qt::EditRole the value as the
    /// property gives it (the colour as a QColor, an enumeration as its int); Qt::DisplayRole
    /// the same, but the key's name for an enumeration, "x, y" for a point and the colour's
    /// "#rrggbb" (or "#aarrggbb") name, which Qt::DecorationRole shows beside it.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /// Qt::EditRole on column 1 writes the value through the property's WRITE accessor (an
    /// enumeration takes its int or a key's name; the colour a QColor or anything that converts
    /// to one); false when the property cannot take it. A value equal to the present one is
    /// still handed to the accessor, which decides.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    /// Selectable and enabled; column 1 also editable when the property has a WRITE accessor.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// "Property" and "Value" over the columns.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Private;
    Private *m_private;
};

#endif // DOCMODEL_PROPERTYITEMMODEL_H

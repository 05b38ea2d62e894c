// SPDX-License-Identifier: MIT
// The class name of a record, as files carry it and factories take it. Siblings are mostly of one
// class: the name is converted once per run of them, and the records of one class share one copy.
#ifndef DOCMODEL_CLASSNAMECACHE_H
#define DOCMODEL_CLASSNAMECACHE_H

#include <QtCore/QByteArray>
#include <QtCore/QMetaObject>
#include <QtCore/QString>

namespace DocModel {

struct ClassName
{
    QByteArray latin1;
    QString text;
};

// The name of metaObject's class. The name is compared as well as the address: a class of a
// library unloaded since may have left its address to another.
inline const ClassName &className(const QMetaObject *metaObject)
{
    thread_local const QMetaObject *lastClass = nullptr;
    thread_local ClassName last;
    const char *const name = metaObject->className();
    if (metaObject != lastClass || last.latin1 != name) {
        last.latin1 = QByteArray(name);
        last.text = QString::fromLatin1(last.latin1);
        lastClass = metaObject;
    }
    return last;
}

} // namespace DocModel

#endif // DOCMODEL_CLASSNAMECACHE_H

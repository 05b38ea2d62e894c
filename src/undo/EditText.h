// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITTEXT_H
#define DOCMODEL_EDITTEXT_H

#include <QtCore/QString>

#include <algorithm>

namespace DocModel {

// translated with its "%1" at index at replaced by name: what arg() makes of a template holding
// that one place marker, without parsing the template on every edit.
inline QString fillEditText(const QString &translated, qsizetype at, const QString &name)
{
    const qsizetype after = translated.size() - at - 2;
    QString text(translated.size() - 2 + name.size(), Qt::Uninitialized);
    QChar *out = std::copy_n(translated.constData(), at, text.data());
    out = std::copy_n(name.constData(), name.size(), out);
    std::copy_n(translated.constData() + at + 2, after, out);
    return text;
}

} // namespace DocModel

#endif // DOCMODEL_EDITTEXT_H

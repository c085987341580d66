#include "plDialogs.h"


#include <QDialog>
#include <QFont>
#include <QLabel>

void setUpFixedDialog(QDialog *dialog, const char *name, const QString &caption,
                      Qt::WindowFlags flags, QSize size, int pointSize)
{
    dialog->setObjectName(QLatin1String(name));
    if (!caption.isNull())
        dialog->setWindowTitle(caption);
    dialog->setWindowFlags(flags);
    if (pointSize > 0) {
        QFont f = dialog->font();
        f.setPointSize(pointSize);
        dialog->setFont(f);
    }
    dialog->setFixedSize(size);
}

QLabel *BoldLabel(QWidget *parent, const QString &text, int x, int y, const char *name)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->move(x, y);
    l->adjustSize();
    return l;
}

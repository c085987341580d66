/*
 * Sets Qt's application name and leaves the organization name empty.
 */
#include "plApplication.h"

#include <QCoreApplication>

void SetApplicationNames()
{
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("purselog"));
}

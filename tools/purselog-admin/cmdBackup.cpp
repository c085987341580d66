#include "adminCommands.h"

#include <cstdio>

int cmdBackup(const QStringList &)
{
    fprintf(stderr, "purselog-admin: this command is not available yet\n");
    return 2;
}

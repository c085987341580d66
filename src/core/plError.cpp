/*
 * Turns any exception into user text, preferring PurselogError's own message.
 */
#include "plError.h"

QString errorMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const PurselogError *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

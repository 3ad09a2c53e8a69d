#pragma once

#include "catalogue/AddressRule.h"

#include <QString>

class QWidget;
struct Services;

// Links come from catalogue files that users swap, so they are outside input: only web and
// mail addresses are ever handed to the desktop, by the rule of AddressRule.
namespace AddressPolicy {

using AddressRule::check;

// Opens address through the shell, or tells the user in a message box why it was not opened.
void open(Services& services, QWidget* parent, const QString& address);

} // namespace AddressPolicy

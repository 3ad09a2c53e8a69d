/*
 * Hands the shell only the URL that check() built, or shows the refused address together with the
 * reason.
 */
#include "ui/AddressPolicy.h"

#include "ui/platform/Services.h"

namespace AddressPolicy {

void open(Services& services, QWidget* parent, const QString& address)
{
    const Check result = check(address);
    if (result.url.isValid()) {
        services.shellOpen->open(result.url);
        return;
    }
    // One arg() call fills both places, so a "%2" within the address stays as it was typed.
    services.messageBox->show(
        parent, QString(),
        QStringLiteral("This link was not opened:\n%1\n\n%2").arg(address, result.reason));
}

} // namespace AddressPolicy

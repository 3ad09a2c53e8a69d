#include "ui/AddressPolicy.h"

#include "ui/platform/Services.h"

namespace AddressPolicy {

void open(Services& services, QWidget* parent, const QString& address)
{
    const Result<QUrl> url = check(address);
    if (url) {
        services.shellOpen->open(*url);
        return;
    }
    services.messageBox->show(
        parent, QString(),
        QStringLiteral("This link was not opened:\n%1\n\n%2").arg(address, url.error()));
}

} // namespace AddressPolicy

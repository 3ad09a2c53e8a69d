#include "ui/platform/ShellOpen.h"

#include <QDesktopServices>

void QtShellOpen::open(const QUrl& url)
{
    // The desktop's own answer (no browser, page not found) is its business, not ours.
    QDesktopServices::openUrl(url);
}

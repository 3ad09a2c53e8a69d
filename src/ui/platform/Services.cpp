/*
 * Fills every member of Services, so that LinkTestRun can dereference pageFetch unchecked. The
 * unique_ptr members make the result movable but not copyable: its receiver owns them all.
 */
#include "ui/platform/Services.h"

Services Services::qt()
{
    Services services;
    services.programDirectory = std::make_unique<QtProgramDirectory>();
    services.shellOpen = std::make_unique<QtShellOpen>();
    services.clipboard = std::make_unique<QtClipboard>();
    services.fileOpenDialog = std::make_unique<QtFileOpenDialog>();
    services.messageBox = std::make_unique<QtMessageBox>();
    services.connectionState = std::make_unique<QtConnectionState>();
    services.pageFetch = std::make_unique<CurlPageFetch>();
    return services;
}

#pragma once

#include "platform/ConnectionState.h"
#include "platform/PageFetch.h"
#include "platform/ProgramDirectory.h"
#include "ui/platform/Clipboard.h"
#include "ui/platform/FileOpenDialog.h"
#include "ui/platform/MessageBox.h"
#include "ui/platform/ShellOpen.h"

#include <memory>

// The desktop services the windows use, handed in so that tests can point the program at a
// scratch folder and record what would leave the machine.
struct Services
{
    std::unique_ptr<ProgramDirectory> programDirectory;
    std::unique_ptr<ShellOpen> shellOpen;
    std::unique_ptr<Clipboard> clipboard;
    std::unique_ptr<FileOpenDialog> fileOpenDialog;
    std::unique_ptr<MessageBox> messageBox;
    std::unique_ptr<ConnectionState> connectionState;
    std::unique_ptr<PageFetch> pageFetch;

    // The real desktop's services.
    static Services qt();
};

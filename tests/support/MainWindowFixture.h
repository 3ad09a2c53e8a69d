#pragma once

#include "catalogue/OpenCatalogue.h"
#include "support/ModalAnswerer.h"
#include "support/ProgramFolder.h"
#include "ui/main/frmZelmora.h"

#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <memory>

// A main window started in a scratch program directory, with its controls found by name.
struct MainWindowFixture
{
    ProgramFolder folder;
    ModalAnswerer answers;
    std::unique_ptr<frmZelmora> window;

    // Runs the start-up and shows the window.
    frmZelmora& start()
    {
        window = std::make_unique<frmZelmora>(folder.services());
        window->show();
        return *window;
    }

    template <typename T> T* control(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    QStringList links() const
    {
        QStringList rows;
        for (int i = 0; i < window->catalogue().links().entryCount(); ++i)
            rows.append(window->catalogue().links().linkAt(i));
        return rows;
    }
    QStringList numbers() const
    {
        QStringList rows;
        const auto* model = control<QListView>("lstTest")->model();
        for (int i = 0; i < model->rowCount(); ++i)
            rows.append(model->index(i, 0).data().toString());
        return rows;
    }
    QString count() const { return control<QLabel>("LblNumSite")->text(); }
    QStringList catalogueList() const
    {
        QStringList names;
        const auto* list = control<QListWidget>("FileKatalog");
        for (int i = 0; i < list->count(); ++i)
            names.append(list->item(i)->text());
        return names;
    }
};

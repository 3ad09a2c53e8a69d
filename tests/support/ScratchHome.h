#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A home of the test's own for the programs it starts: HOME and the XDG folders of the user's
// settings, data, caches, state and runtime files in a scratch folder, so that what a program
// keeps there (the user's catalogues, a shell's history, settings, the history of link tests)
// never reaches the home of the user who runs the tests.
class ScratchHome
{
public:
    ScratchHome();

    bool isValid() const { return m_valid; }
    QString path() const { return m_folder.path(); }
    // This process's environment with the home and the XDG folders in the scratch folder.
    QProcessEnvironment environment() const;
    // The same folders set in a given environment.
    void setIn(QProcessEnvironment& environment) const;

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

#pragma once

#include <QObject>

#include <memory>

class frmAdd;
class frmEdit;
class frmZelmora;

// The Add, Edit and Delete commands of the Links menu and their toolbar buttons. Each dialog
// is one window, made at its first opening and reused from then on.
class LinkEditor final : public QObject
{
    Q_OBJECT

public:
    explicit LinkEditor(frmZelmora& window);
    ~LinkEditor() override;

public slots:
    void mnuADD_Click();
    void mnuEDIT_Click();
    void mnuDelete_Click();

private slots:
    void frmAdd_cmdAddLink_Click();
    void frmEdit_cmdAddLink_Click();

private:
    frmAdd& addDialog();
    frmEdit& editDialog();
    // Shows a message when the link or the description holds a character the catalogue's
    // code page cannot store; true when it did.
    bool refuseUnstorable(QWidget* dialog, const QString& link, const QString& description);

    frmZelmora& m_window;
    std::unique_ptr<frmAdd> m_add;
    std::unique_ptr<frmEdit> m_edit;
};

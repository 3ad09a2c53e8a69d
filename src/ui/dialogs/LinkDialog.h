#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What frmAdd and frmEdit share: a link field, a multi-line description field, a confirm
// button and a Cancel button on a 4680 x 4035 twip client area. The window is kept and reused,
// so the fields hold whatever was last written into them until the next opening.
class LinkDialog : public QDialog
{
    Q_OBJECT

public:
    QString link() const;
    // The description as typed, each line break a '\n'.
    QString description() const;
    // Counts as the fields' new start: nothing typed in them yet.
    void setFields(const QString& link, const QString& description);
    // Puts text into the description field unless the user has changed a field since
    // setFields; whether it did.
    bool offerDescription(const QString& text);
    // The grey text the empty description field shows (none when empty).
    void setDescriptionHint(const QString& hint);
    void setVisible(bool visible) override;

signals:
    // The confirm button was pressed (or Enter was); the command decides what follows.
    void confirmClicked();
    // The user changed the link or the description, by typing, pasting, deleting or undoing.
    void fieldsEdited();

protected:
    // Tops of the rows in twips; the two windows place them a little differently.
    struct Layout
    {
        int label1Top;
        int linkTop;
        int label2Top;
        int descTop;
        int buttonTop;
    };
    LinkDialog(const QString& name, const QString& title, const QString& confirmText,
               const Layout& layout);

    // The control that takes the focus at every opening: the first in the tab order.
    void setFirstFocus(QWidget* widget) { m_firstFocus = widget; }

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* Label1;
    QLineEdit* txtLink;
    QLabel* Label2;
    QPlainTextEdit* txtDesc;
    QPushButton* cmdAddLink;
    QPushButton* Command1;

private:
    void edited();

    QWidget* m_firstFocus = nullptr;
    // The fields are being set from here, not by the user.
    bool m_filling = false;
    bool m_edited = false;
};

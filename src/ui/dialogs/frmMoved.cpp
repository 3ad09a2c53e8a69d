#include "ui/dialogs/frmMoved.h"

#include "catalogue/LinkListModel.h"
#include "ui/Fonts.h"
#include "ui/StandardPalette.h"
#include "ui/Twips.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

frmMoved::frmMoved(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMoved"));
    setWindowTitle(QStringLiteral("Update moved links"));
    setFixedSize(twips(7200), twips(4320));
    StandardPalette::pin(this);
    // Every control names its face: nothing falls back on the desktop's.
    const QFont arialBold = Fonts::face(QStringLiteral("Arial"), 9.75, true);
    setFont(Fonts::standard());

    lblMoved = named(new QLabel(QStringLiteral("The last test found these links moved for good. "
                                               "OK puts the new address in place of each one "
                                               "ticked; the descriptions stay."),
                                this),
                     "lblMoved");
    lblMoved->setGeometry(twipRect(240, 150, 6720, 600));
    lblMoved->setFont(arialBold);
    lblMoved->setWordWrap(true);

    lstMoved = named(new QListWidget(this), "lstMoved");
    lstMoved->setGeometry(twipRect(240, 840, 6720, 2670));
    // The link list's face.
    lstMoved->setFont(Fonts::face(QStringLiteral("Arial"), 9.75));
    lstMoved->setUniformItemSizes(true);
    lstMoved->setAccessibleName(QStringLiteral("Moved links"));
    lblMoved->setBuddy(lstMoved);

    cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdOK->setGeometry(twipRect(1740, 3675, 1710, 435));
    cmdOK->setFont(arialBold);
    cmdOK->setDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdCancel->setGeometry(twipRect(3750, 3675, 1710, 435));
    cmdCancel->setFont(arialBold);
    setTabOrder(lstMoved, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmMoved::setMoves(const QList<std::pair<QString, QString>>& moves)
{
    lstMoved->clear();
    for (const auto& [from, to] : moves) {
        // As far as the link list shows a link; the tooltip has both, as far again.
        auto* item = new QListWidgetItem(LinkListModel::shown(from) + QStringLiteral(" \u2192 ") +
                                         LinkListModel::shown(to));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setToolTip(LinkListModel::shown(from) + QStringLiteral("\n\u2192 ") +
                         LinkListModel::shown(to));
        lstMoved->addItem(item);
    }
    if (lstMoved->count() > 0)
        lstMoved->setCurrentRow(0);
    lstMoved->setFocus(Qt::OtherFocusReason);
}

QList<int> frmMoved::ticked() const
{
    QList<int> rows;
    for (int i = 0; i < lstMoved->count(); ++i) {
        if (lstMoved->item(i)->checkState() == Qt::Checked)
            rows.append(i);
    }
    return rows;
}

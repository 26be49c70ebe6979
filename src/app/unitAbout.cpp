/*
 * Builds a small modal dialog from three centred labels above an OK button and closes it with the
 * accepted result when the button is clicked. The constructor makes the widgets and lays them out,
 * then calls ConnectHandlers, which needs the button to exist already.
 */
#include "app/unitAbout.h"

#include "app/unitSettings.h"
#include "app/unitTranslateForms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Velmora"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: rgb(0, 62, 86); }"
                                 "QLabel { color: rgb(144, 238, 144); }"));

    lbProduct = new QLabel(QStringLiteral("Velmora"), this);
    lbProduct->setObjectName(QStringLiteral("lbProduct"));
    // The label's font is copied, changed and set back, because font() gives read access alone.
    QFont big = lbProduct->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lbProduct->setFont(big);
    lbVersion = new QLabel(TranslateText("Version") + QStringLiteral(" %1").arg(QString::fromLatin1(AppVersion)), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbCopyright = new QLabel(QStringLiteral("E-book reader"), this);
    lbCopyright->setObjectName(QStringLiteral("lbCopyright"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    // Enter presses the default button, so the keyboard closes the box too.
    btOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbProduct, 0, Qt::AlignHCenter);
    layout->addWidget(lbVersion, 0, Qt::AlignHCenter);
    layout->addWidget(lbCopyright, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    // Equal stretches on both sides keep the button centred at its natural width.
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addStretch();
    layout->addLayout(buttons);
    ConnectHandlers();
}

void TfrmAbout::ConnectHandlers() { connect(btOK, &QPushButton::clicked, this, &QDialog::accept); }

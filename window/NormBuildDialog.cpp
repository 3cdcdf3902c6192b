/*
 * Lays out the form for building a norm table and turns what was typed into a request. On the
 * build button the fields are read by input(), judged by session::ParseNormBuild, and then either
 * the error is shown in the status line or buildRequested is emitted. The building itself happens
 * with the receiver of that signal, which reports back through setBuilding() and say().
 */
#include "window/NormBuildDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarvolin::window {
namespace {

// Returns the same pointer it was given, so a widget can be created, named and stored in one
// expression. The type parameter keeps the concrete class for the member it is assigned to.
template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

NormBuildDialog::NormBuildDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NormBuildDialog"));
    setWindowTitle(QStringLiteral("Zbuduj tabelę norm z badań"));
    programBox = Named(new QSpinBox(this), "programBox");
    programBox->setRange(1, 9);
    medianBox = Named(new QCheckBox(QStringLiteral("mediana czasu"), this), "medianBox");
    meanBox = Named(new QCheckBox(QStringLiteral("średni czas"), this), "meanBox");
    sdBox = Named(new QCheckBox(QStringLiteral("odchylenie standardowe"), this), "sdBox");
    errorsBox = Named(new QCheckBox(QStringLiteral("błędy"), this), "errorsBox");
    medianBox->setChecked(true);
    errorsBox->setChecked(true);
    scaleBox = Named(new QComboBox(this), "scaleBox");
    // The enum value travels as the item's data and input() casts it back, so the order of the
    // items here can change without altering which scale is chosen.
    for (records::NormScale scale : {records::NormScale::Sten, records::NormScale::Stanine,
                                     records::NormScale::T, records::NormScale::Centile})
        scaleBox->addItem(records::ScaleName(scale), static_cast<int>(scale));
    bySexBox = Named(new QCheckBox(QStringLiteral("osobno kobiety i mężczyźni"), this), "bySexBox");
    agesEdit = Named(new QLineEdit(this), "agesEdit");
    agesEdit->setPlaceholderText(QStringLiteral("np. 18-24, 25-39, 40- (puste: bez podziału)"));
    fromEdit = Named(new QLineEdit(this), "fromEdit");
    toEdit = Named(new QLineEdit(this), "toEdit");
    for (QLineEdit* day : {fromEdit, toEdit})
        day->setPlaceholderText(QStringLiteral("RRRR-MM-DD (puste: bez granicy)"));
    nameEdit = Named(new QLineEdit(this), "nameEdit");
    statusLabel = Named(new QLabel(this), "statusLabel");
    // Plain text, because the messages shown here are composed elsewhere and must not be taken for
    // markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    buildButton = Named(new QPushButton(QStringLiteral("&Zbuduj i zapisz"), this), "buildButton");
    closeButton = Named(new QPushButton(QStringLiteral("Zam&knij"), this), "closeButton");
    // Push buttons in a dialog are auto-default unless told otherwise; with that off, Enter in one
    // of the edits does not start a build or close the form.
    buildButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);

    auto* measures = new QVBoxLayout;
    for (QCheckBox* b : {medianBox, meanBox, sdBox, errorsBox})
        measures->addWidget(b);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("od"), this));
    period->addWidget(fromEdit);
    period->addWidget(new QLabel(QStringLiteral("do"), this));
    period->addWidget(toEdit);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Program:"), programBox);
    form->addRow(QStringLiteral("Miary:"), measures);
    form->addRow(QStringLiteral("&Skala:"), scaleBox);
    form->addRow(QStringLiteral("Płeć:"), bySexBox);
    form->addRow(QStringLiteral("&Grupy wieku:"), agesEdit);
    form->addRow(QStringLiteral("Okres badań:"), period);
    form->addRow(QStringLiteral("&Nazwa tabeli:"), nameEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buildButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tabela powstaje z pełnych, nieoznaczonych badań"
                                                " programu z podanego okresu; grupa mniejsza niż"
                                                " %1 badań nie dostaje pasm.")
                                     .arg(records::kMinimumNormGroup),
                                 this));
    // The explaining label has no variable of its own, so it is fetched back as the layout's first
    // item. It must therefore stay the first thing added.
    layout->itemAt(0)->widget()->setProperty("wordWrap", true);
    layout->addLayout(form);
    layout->addWidget(statusLabel);
    layout->addLayout(buttons);
    // A height of zero leaves the real height to the layout's minimum.
    resize(520, 0);

    connect(buildButton, &QPushButton::clicked, this, &NormBuildDialog::buildClicked);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

// Collects the fields as they stand, with no checks; the ages and days stay as typed text until
// ParseNormBuild reads them.
session::NormBuildInput NormBuildDialog::input() const {
    session::NormBuildInput in;
    in.name = nameEdit->text();
    in.program = programBox->value();
    // The same index is used for the boxes and for records::kNormMeasures, so both must keep one
    // order. With the initial ticks, median and errors, i = 0 and i = 3 pass and the measures
    // become kNormMeasures[0] and kNormMeasures[3].
    const QCheckBox* boxes[] = {medianBox, meanBox, sdBox, errorsBox};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        if (boxes[i]->isChecked())
            in.measures << records::kNormMeasures[i];
    }
    in.scale = static_cast<records::NormScale>(scaleBox->currentData().toInt());
    in.bySex = bySexBox->isChecked();
    in.ages = agesEdit->text();
    in.firstDay = fromEdit->text();
    in.lastDay = toEdit->text();
    return in;
}

// Disabling the button keeps a second request from being sent while one is running. Ending the
// build restores the button but leaves the status text, so the caller follows with say() to
// replace the building message.
void NormBuildDialog::setBuilding(bool building) {
    buildButton->setEnabled(!building);
    buildButton->setText(building ? QStringLiteral("Budowanie…")
                                  : QStringLiteral("&Zbuduj i zapisz"));
    if (building)
        say(QStringLiteral("Budowanie tabeli z badań…"));
}

void NormBuildDialog::say(const QString& text) {
    statusLabel->setText(text);
}

void NormBuildDialog::buildClicked() {
    const session::NormBuildParse parsed = session::ParseNormBuild(input());
    if (!parsed.request) {
        say(parsed.error);
        return;
    }
    emit buildRequested(*parsed.request);
}

}  // namespace tarvolin::window

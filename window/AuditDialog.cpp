/*
 * Builds the window that lists the audit trail and turns its filter fields into queries. A change
 * in a field runs applyFilter, which hands AuditModel a new filter: at once when the code field is
 * blank, otherwise after the store has answered with the examinee's id. Rows pass from the model
 * through AuditPresentation, which adds wording, headers and tooltips, to the table. When the
 * model reports a load, ShowCount rewrites the line under the table. The store's answers come back
 * later, so each run of applyFilter takes a number and an outdated answer is dropped.
 */
#include "window/AuditDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "records/AuditModel.h"
#include "records/StoreThread.h"
#include "records/Types.h"
#include "report/ReportTexts.h"
#include "window/DialogParts.h"

namespace tarvolin::window {
namespace {

using records::AuditModel;

// The trail's look: headers, the action in words, every value of a row in its tooltip.
class AuditPresentation : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // Only the displayed text is put into words; the other roles still give the key as stored.
        if (role == Qt::DisplayRole && index.column() == AuditModel::Action)
            return AuditDialog::actionWords(QIdentityProxyModel::data(index, role).toString());
        if (role == Qt::ToolTipRole) {
            QStringList lines;
            for (int c = 0; c < AuditModel::ColumnCount; ++c) {
                // Asks this class's own data, not the base's, so the tooltip has the action in
                // words too. The inner call uses DisplayRole and therefore never gets back into
                // this branch.
                const QString value = data(index.siblingAtColumn(c), Qt::DisplayRole).toString();
                if (!value.isEmpty())
                    lines << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() +
                                 QStringLiteral(": ") + value;
            }
            // The id has no column of its own, so it is fetched through its role and added as the
            // last line when there is one.
            const QString id = index.data(AuditModel::ExamineeIdRole).toString();
            if (!id.isEmpty())
                lines << QStringLiteral("Identyfikator badanego: ") + id;
            return lines.join(QLatin1Char('\n'));
        }
        return QIdentityProxyModel::data(index, role);
    }

    // Replaces the column titles only, which the tooltip also uses as its labels; vertical headers
    // and other roles come from the source model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QIdentityProxyModel::headerData(section, orientation, role);
        switch (section) {
            case AuditModel::Moment:
                return QStringLiteral("Chwila");
            case AuditModel::Station:
                return QStringLiteral("Stanowisko");
            case AuditModel::Examiner:
                return QStringLiteral("Badający");
            case AuditModel::ServerRole:
                return QStringLiteral("Rola na serwerze");
            case AuditModel::Action:
                return QStringLiteral("Czynność");
            case AuditModel::Examination:
                return QStringLiteral("Badanie");
            case AuditModel::Examinee:
                return QStringLiteral("Badany");
            case AuditModel::Details:
                return QStringLiteral("Szczegóły");
            default:
                return {};
        }
    }
};

}  // namespace

QString AuditDialog::actionWords(const QString& action) {
    return report::AuditActionText(action);
}

// Qt::Window gives the dialog a window of its own although it has a parent. The store is kept by
// reference and must outlive the dialog. The fields, the label and the model have to exist before
// the closing ShowCount call, which reads them.
AuditDialog::AuditDialog(records::StoreThread& store, QWidget* parent, int pageSize)
    : QDialog(parent, Qt::Window), store_(store) {
    setObjectName(QStringLiteral("AuditDialog"));
    setWindowTitle(QStringLiteral("Dziennik zmian"));
    // Closing deletes the object, so it must be created with new, and a plain pointer to it is
    // invalid after the close.
    setAttribute(Qt::WA_DeleteOnClose);

    // ---- Filter
    auto* filterRow = new QHBoxLayout;
    auto* badany = new QLabel(QStringLiteral("&Badany (kod):"), this);
    EditBadany = new QLineEdit(this);
    EditBadany->setObjectName(QStringLiteral("EditBadany"));
    EditBadany->setPlaceholderText(QStringLiteral("wszyscy"));
    EditBadany->setClearButtonEnabled(true);
    badany->setBuddy(EditBadany);
    auto* badajacy = new QLabel(QStringLiteral("Bad&ający:"), this);
    EditBadajacy = new QLineEdit(this);
    EditBadajacy->setObjectName(QStringLiteral("EditBadajacy"));
    EditBadajacy->setPlaceholderText(QStringLiteral("wszyscy"));
    EditBadajacy->setClearButtonEnabled(true);
    badajacy->setBuddy(EditBadajacy);
    CheckOd = new QCheckBox(QStringLiteral("&od dnia"), this);
    CheckOd->setObjectName(QStringLiteral("CheckOd"));
    DataOd = FilterDateEdit("DataOd", this);
    CheckDo = new QCheckBox(QStringLiteral("&do dnia"), this);
    CheckDo->setObjectName(QStringLiteral("CheckDo"));
    DataDo = FilterDateEdit("DataDo", this);
    filterRow->addWidget(badany);
    filterRow->addWidget(EditBadany, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(badajacy);
    filterRow->addWidget(EditBadajacy, 1);
    filterRow->addSpacing(12);
    filterRow->addWidget(CheckOd);
    filterRow->addWidget(DataOd);
    filterRow->addWidget(CheckDo);
    filterRow->addWidget(DataDo);

    // ---- Table
    model_ = new AuditModel(store_, this, pageSize);
    auto* proxy = new AuditPresentation(this);
    proxy->setSourceModel(model_);
    Tabela = new QTableView(this);
    Tabela->setObjectName(QStringLiteral("Tabela"));
    Tabela->setModel(proxy);
    Tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    Tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tabela->setWordWrap(false);
    Tabela->setAlternatingRowColors(true);
    Tabela->setTabKeyNavigation(false);
    // Every row has the same height, one line of text plus 6 pixels, so rows need no measuring as
    // more of them load. Word wrap is off above to match.
    Tabela->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tabela->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Tabela->verticalHeader()->hide();
    Tabela->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Tabela->horizontalHeader()->setStretchLastSection(true);
    // One width per column, in the order of the model's columns. A column added without a width
    // here would get 0. The last one stretches, so its 200 gives way to the space left over.
    const int widths[AuditModel::ColumnCount] = {196, 110, 90, 110, 150, 120, 90, 200};
    for (int c = 0; c < AuditModel::ColumnCount; ++c)
        Tabela->setColumnWidth(c, widths[c]);
    Tabela->setMinimumSize(900, 300);

    LabelLiczba = new QLabel(this);
    LabelLiczba->setObjectName(QStringLiteral("LabelLiczba"));
    LabelLiczba->setTextFormat(Qt::PlainText);

    ButtonOdswiez = DialogButton(QStringLiteral("&Odśwież"), "ButtonOdswiez", this);
    ButtonZamknij = DialogButton(QStringLiteral("&Zamknij"), "ButtonZamknij", this);
    auto* actions = new QHBoxLayout;
    actions->addWidget(LabelLiczba, 1);
    actions->addWidget(ButtonOdswiez);
    actions->addWidget(ButtonZamknij);

    auto* all = new QVBoxLayout(this);
    all->addLayout(filterRow);
    all->addWidget(Tabela, 1);
    all->addLayout(actions);

    // editingFinished comes on Enter or when the field loses focus, so typing a code does not
    // start a query for each letter.
    for (QLineEdit* edit : {EditBadany, EditBadajacy})
        connect(edit, &QLineEdit::editingFinished, this, &AuditDialog::applyFilter);
    // A day counts only while its box is ticked, and its field can be edited only then.
    connect(CheckOd, &QCheckBox::toggled, DataOd, &QWidget::setEnabled);
    connect(CheckDo, &QCheckBox::toggled, DataDo, &QWidget::setEnabled);
    for (QCheckBox* c : {CheckOd, CheckDo})
        connect(c, &QCheckBox::toggled, this, &AuditDialog::applyFilter);
    for (QDateEdit* d : {DataOd, DataDo})
        connect(d, &QDateEdit::dateChanged, this, &AuditDialog::applyFilter);
    // Runs the whole filter again, the code's lookup included, so an examinee added in the
    // meantime is found.
    connect(ButtonOdswiez, &QPushButton::clicked, this, &AuditDialog::applyFilter);
    connect(ButtonZamknij, &QPushButton::clicked, this, &QDialog::close);
    connect(model_, &AuditModel::loaded, this, &AuditDialog::ShowCount);
    // The model's failures leave through the dialog's own signal, the same one applyFilter emits
    // when a lookup fails.
    connect(model_, &AuditModel::failed, this, &AuditDialog::failed);
    // Fills the label at once; otherwise it would stay empty until the model's first loaded
    // signal.
    ShowCount();
    Tabela->setFocus();
}

void AuditDialog::applyFilter() {
    records::AuditFilter f;
    f.examiner = EditBadajacy->text().trimmed();
    if (CheckOd->isChecked())
        f.firstDay = DataOd->date();
    if (CheckDo->isChecked())
        f.lastDay = DataDo->date();
    const QString code = EditBadany->text().trimmed();
    // Counted before the blank-code return, so clearing the field also outdates a lookup under
    // way. If lookup 1 is still running when the field is cleared, this run becomes 2, and answer
    // 1 can no longer replace the unrestricted list.
    const quint64 lookUp = ++lookUps_;
    if (code.isEmpty()) {
        noSuchCode_ = false;
        model_->setFilter(f);
        return;
    }
    // The trail keeps ids only: the code is found among the examinees that exist now.
    store_.call<records::Examinee>(
        this, [code](records::ExaminationStore& s) { return s.examineeByCode(code); },
        [this, f, lookUp](const records::Result<records::Examinee>& found) {
            if (lookUp != lookUps_)
                return;
            // Only NotFound says something about the code. Any other error is reported, and the
            // list and its filter stay as they were.
            if (!found && found.error().kind != records::StoreError::Kind::NotFound) {
                emit failed(found.error().message);
                return;
            }
            // Set before the filter, because ShowCount reads it when the model reports the load.
            noSuchCode_ = !found;
            // No such examinee: nothing matches, shown as an empty list that says why.
            records::AuditFilter byExaminee = f;
            // An empty id is what a blank code field leaves in the filter, so it would list
            // everybody's entries instead of none.
            byExaminee.examineeId = found ? found.value().id : QStringLiteral("-");
            model_->setFilter(byExaminee);
        });
}

// The order of the tests matters: the reasons for an empty list come before the loading text and
// the count, or the label would show a bare zero. A negative total means the number is not known
// yet.
void AuditDialog::ShowCount() {
    // Both boxes must be ticked, since a single limit cannot contradict itself. From the 10th to
    // the 5th is backwards; the 10th to the 10th is a valid period of one day.
    const bool backwards =
        CheckOd->isChecked() && CheckDo->isChecked() && DataDo->date() < DataOd->date();
    if (noSuchCode_)
        LabelLiczba->setText(QStringLiteral("Nie ma badanego o tym kodzie."));
    else if (backwards)
        LabelLiczba->setText(
            QStringLiteral("„do dnia” jest wcześniej niż „od dnia”: żaden "
                           "wpis nie mieści się w tym okresie."));
    else if (model_->total() < 0)
        LabelLiczba->setText(QStringLiteral("Wczytywanie…"));
    else
        LabelLiczba->setText(QStringLiteral("Wpisów: %1").arg(model_->total()));
}

}  // namespace tarvolin::window

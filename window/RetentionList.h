#pragma once
// How long the laboratory keeps examinations, and who is kept longer: the years (shared by
// every station of the database; unset by default, when nothing is ever due), and the
// examinees whose last examination finished before that, oldest first, each with the number
// of their examinations. "Usuń…" hands the one picked to whatever erases (the erasure
// dialog); nothing is ever erased from here by itself. Small and self-contained, so any
// dialog that answers for the examinees' data can hold it.

#include <QDate>
#include <QList>
#include <QWidget>

#include <optional>

#include "records/Queries.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tarvolin::records {
class StoreThread;
}

namespace tarvolin::window {

class RetentionList : public QWidget {
    Q_OBJECT
public:
    // `today` is the day the list counts from (a test's fixed day; by default the clock's).
    explicit RetentionList(records::StoreThread& store, QWidget* parent = nullptr,
                           QDate today = {});

    // Reads the years and the list again (an erasure elsewhere follows by itself).
    void refresh();

    const QList<records::RetentionRow>& rows() const { return rows_; }
    std::optional<int> years() const { return years_; }

    QSpinBox* yearsBox = nullptr;  // 0 shows "nie ustalono"
    QPushButton* saveYearsButton = nullptr;
    QLabel* statusLabel = nullptr;
    QTableWidget* examineeTable = nullptr;
    QPushButton* eraseButton = nullptr;  // "Usuń…": the examinee picked in the table

signals:
    void eraseRequested(const QString& examineeId);
    void refreshed();  // after each answer (tests wait for it)

private:
    void saveYears();
    void showYears(std::optional<int> years);
    void showRows(const QList<records::RetentionRow>& rows);
    void showProblem(const QString& text);

    records::StoreThread& store_;
    QDate today_;
    std::optional<int> years_;
    QList<records::RetentionRow> rows_;
};

}  // namespace tarvolin::window

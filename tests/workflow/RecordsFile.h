#pragma once
// The examinations a workflow test's window saved, read from its SQLite file as another
// program would.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#include "records/ExaminationStore.h"

namespace tarvolin::workflow::test {

// The store as another program sees it: its own connection on the test's thread.
class Database {
public:
    Database() : path_(dir_.filePath(QStringLiteral("tarvolin.db"))) {}
    const QString& Path() const { return path_; }
    records::ExaminationStore& Store() {
        if (!store_) {
            auto opened = records::OpenStore(path_);
            if (!opened)
                qFatal("the test database does not open");
            store_ = std::move(opened).value();
        }
        return *store_;
    }
    // Every examination, newest first.
    QList<records::Examination> All() {
        QList<records::Examination> all;
        QStringList ids;
        (void)Store().forEachHistoryRow({}, [&](const records::HistoryRow& r) {
            ids << r.id;
            return true;
        });
        for (const QString& id : ids)
            all << Store().examination(id).value();
        return all;
    }
    records::Examinee AddExaminee(const QString& code) {
        records::Examinee e;
        e.id = records::NewRecordId();
        e.code = code;
        e.surname = QStringLiteral("Kowalska");
        e.givenNames = QStringLiteral("Anna");
        e.changed = records::Moment::now();
        if (!Store().saveExaminee(e))
            qFatal("the examinee is not saved");
        return e;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<records::ExaminationStore> store_;
};

}  // namespace tarvolin::workflow::test

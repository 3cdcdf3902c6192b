#pragma once
// How the history table looks: its headers and their captions, the alignment of numbers,
// waiting examinations in italics, and the rows a reader should not take at face value
// marked, "(bez badanego)" where no one is named, and every value of a row in its tooltip (the
// table shows only the basic columns at first). records::HistoryModel gives the rows' texts and
// facts; this is all the look.

#include <QIdentityProxyModel>

namespace tarvolin::window {

class HistoryPresentation : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // What the examinee's column says of an examination filed under no one.
    static QString noExaminee();

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
};

}  // namespace tarvolin::window

#pragma once
// How the history table looks: its headers and their captions, the alignment of numbers,
// waiting examinations in italics, and the rows a reader should not take at face value
// marked. records::HistoryModel gives the rows' texts and facts; this is all the look.

#include <QIdentityProxyModel>

namespace tarvolin::window {

class HistoryPresentation : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
};

}  // namespace tarvolin::window

#pragma once
// "Zbuduj tabelę z badań": the form of a norm table built from the laboratory's own
// examinations (program, measures, scale, grouping by sex and typed age bands, a period, a
// name). It only gathers the request; NormsDialog builds and stores it on the store thread.

#include <QDialog>

#include "session/NormBuildForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tarvolin::window {

class NormBuildDialog : public QDialog {
    Q_OBJECT
public:
    explicit NormBuildDialog(QWidget* parent);

    session::NormBuildInput input() const;
    // While a table is being built: the form waits, its button says so.
    void setBuilding(bool building);
    void say(const QString& text);

    QSpinBox* programBox = nullptr;
    QCheckBox* medianBox = nullptr;  // the measures, in records::kNormMeasures order
    QCheckBox* meanBox = nullptr;
    QCheckBox* sdBox = nullptr;
    QCheckBox* errorsBox = nullptr;
    QComboBox* scaleBox = nullptr;
    QCheckBox* bySexBox = nullptr;
    QLineEdit* agesEdit = nullptr;
    QLineEdit* fromEdit = nullptr;
    QLineEdit* toEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* buildButton = nullptr;
    QPushButton* closeButton = nullptr;

signals:
    // The examiner asked for a table the form found well made.
    void buildRequested(const records::NormBuildRequest& request);

private:
    void buildClicked();
};

}  // namespace tarvolin::window

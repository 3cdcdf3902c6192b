#pragma once
// The decisions of the norms dialog's building form, without its widgets: what the examiner
// typed made into a request under the same rules as `tarvolin-norms --build` (the age bands
// parsed by records' one parser), and the sentence that says how the building went.

#include <QList>
#include <QString>

#include <optional>

#include "records/NormBuilding.h"

namespace tarvolin::session {

// The form's fields as the examiner left them.
struct NormBuildInput {
    QString name{};
    int program = 1;
    QList<records::NormMeasure> measures{};
    records::NormScale scale = records::NormScale::Sten;
    bool bySex = false;
    QString ages{};      // "18-24, 25-39, 40-"; blank: every age together
    QString firstDay{};  // RRRR-MM-DD; blank: no bound
    QString lastDay{};
};

// The request, or why there is none (Polish, one sentence).
struct NormBuildParse {
    std::optional<records::NormBuildRequest> request{};
    QString error{};
};
NormBuildParse ParseNormBuild(const NormBuildInput& input);

// "Zapisano tabelę …: 24 pasma z 1234 badań." or why nothing was saved; then the groups that got
// no bands: "Bez pasm (za mało badań: n < 30): kobiety, 18-24 lat (median_rt): n = 12."
QString NormBuildOutcomeText(const records::BuiltNormTable& built);

}  // namespace tarvolin::session

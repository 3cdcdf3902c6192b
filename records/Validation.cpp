/*
 * Refuses examinee and examination records that break a rule of form. Each Check tests its rules
 * in order and returns the Polish message of the first one broken, so later ones go unreported; an
 * empty result means all held.
 */
#include "records/Validation.h"

#include "records/SearchKey.h"

namespace tarvolin::records {

namespace {

constexpr int kMaxOffsetMinutes = 16 * 60;

StoreError Invalid(const char* message) {
    return StoreError::withMessage(StoreError::Kind::Invalid, QString::fromUtf8(message));
}

bool IsOffset(const Moment& moment) {
    return moment.offsetMinutes >= -kMaxOffsetMinutes && moment.offsetMinutes <= kMaxOffsetMinutes;
}

bool IsDeviceNumber(int n) {
    return n >= 1 && n <= 9;
}

}  // namespace

Result<void> Check(const Examinee& e) {
    if (!IsRecordId(e.id))
        return Invalid("Nieprawidłowy identyfikator badanego.");
    // The key made from the code is tested, not the typed text, so a code that leaves an empty key
    // is refused too.
    if (CodeKey(e.code).isEmpty())
        return Invalid("Kod badanego jest wymagany.");
    // A null date means none was given and passes; a given one needs a four-digit year, 1000 to
    // 9999.
    if (!e.birthDate.isNull() &&
        (!e.birthDate.isValid() || e.birthDate.year() < 1000 || e.birthDate.year() > 9999))
        return Invalid("Nieprawidłowa data urodzenia.");
    if (e.sex != Sex::Unknown && e.sex != Sex::Female && e.sex != Sex::Male)
        return Invalid("Nieprawidłowa płeć.");
    if (!IsOffset(e.changed))
        return Invalid("Nieprawidłowa strefa czasowa.");
    return {};
}

Result<void> Check(const Examination& x) {
    if (!IsRecordId(x.id))
        return Invalid("Nieprawidłowy identyfikator badania.");
    // An empty id stands for an examination that no examinee is assigned to.
    if (!x.examineeId.isEmpty() && !IsRecordId(x.examineeId))
        return Invalid("Nieprawidłowy identyfikator badanego.");
    if (!IsDeviceNumber(x.program) || !IsDeviceNumber(x.layout))
        return Invalid("Nieprawidłowy numer programu lub układu reakcji.");
    if (!IsOffset(x.started) || !IsOffset(x.finished))
        return Invalid("Nieprawidłowa strefa czasowa.");
    if (!x.summary && !x.details)
        return Invalid("Badanie nie ma ani wyników, ani szczegółów.");
    if (x.summary && x.summary->frame.isEmpty())
        return Invalid("Brak bajtów ramki wyników badania.");
    if (x.details) {
        const protocol::ResultDetails& r = x.details->results;
        if (x.details->frame.isEmpty())
            return Invalid("Brak bajtów ramki szczegółowych wyników badania.");
        // Entry i and reaction i belong to the same stimulus, so the lists must be equally long.
        if (r.Entries.size() != r.Reactions.size() || r.Entries.size() > protocol::kReactionRoom)
            return Invalid("Szczegółowe wyniki badania są niespójne.");
    }
    return {};
}

}  // namespace tarvolin::records
